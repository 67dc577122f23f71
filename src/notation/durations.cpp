// Durations, rests and articulation. (Being written.)
#include "notation/durations.h"

#include "notation/interpreter.h"

int16_t currentDuration = 0;

int placeNote(int16_t) { return CMD_OK; }
int cmdDurationLetter() { return CMD_OK; }
int cmdRest() { return CMD_OK; }
