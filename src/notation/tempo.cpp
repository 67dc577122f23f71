// Beat and tempo. (Being written.)
#include "notation/tempo.h"

#include "notation/interpreter.h"

char numberText[ARGUMENT_BYTES];

float decimalToFloat(const char*) { return 0.0f; }
float readNumber(bool*) { return 0.0f; }
int cmdBeat() { return CMD_OK; }
int cmdTempo() { return CMD_OK; }
