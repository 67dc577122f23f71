// Special functions. (Being written.)
#include "notation/special.h"

#include "notation/interpreter.h"

bool selectedVoices[11];
char specialOperator = 0;
char voiceListText[ARGUMENT_BYTES];
char valueText[ARGUMENT_BYTES];

int readSpecialArguments() { return CMD_OK; }
int cmdSpecial() { return CMD_OK; }
