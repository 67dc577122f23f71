// The current duration, shared by all voices, and the lengths of a note under each mark.
#include "notation/durations.h"

#include "notation/inline_commands.h"

int16_t currentDuration = 0;
MarkedLengths markedLengths;
