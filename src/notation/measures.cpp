// Measures, parts and repeats. (Being written.)
#include "notation/measures.h"

#include "notation/interpreter.h"

char measureLabel[MEASURE_LABEL_BYTES];
uint32_t measureLabelPosition = 0;
int16_t warningRow = 0;
int16_t warningColumn = 1;
PartEntry partTable[PART_COUNT];
int16_t currentPart = -1;

int closeMeasure() { return 1; }
int cmdMeasure() { return CMD_OK; }
int cmdBeatsPerMeasure() { return CMD_OK; }
int cmdPart() { return CMD_OK; }
int cmdRepeat() { return CMD_OK; }
