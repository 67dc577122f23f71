// External editor, player and shell. (Being written.)
#include "shell/external.h"

int editSource() { return -1; }
int playSong() { return -1; }
void shellToDos() {}
