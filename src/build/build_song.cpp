// The build driver. (Being written.)
#include "build/build_song.h"

char sourcePath[256];

int16_t buildSong() { return 0; }
