// The current duration, shared by all voices, and the lengths of a note under each mark.
#include "notation/durations.h"

int16_t currentDuration = 0;
MarkedLengths markedLengths;
