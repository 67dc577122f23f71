// The current duration, shared by all voices.
#include "notation/durations.h"

int16_t currentDuration = 0;
