// Measures, parts and repeats: bar lines with their length check, labels, | P R.
#pragma once

#include <cstdint>

constexpr int PART_COUNT = 26;
constexpr int32_t NO_POSITION = -1;
constexpr int MEASURE_LABEL_BYTES = 48;

struct PartEntry {
  int32_t start;  // first character after the part letter, or NO_POSITION
  int32_t end;    // the P of the next P command, or NO_POSITION
};

extern char measureLabel[MEASURE_LABEL_BYTES];  // label of the last M, at most 47 characters
extern uint32_t measureLabelPosition;           // position of that M, 0 when no M has set one
extern int16_t warningRow;                      // row of the last warning in this column, 0 for none
extern int16_t warningColumn;                   // 1, then 35 from the 20th warning on
extern PartEntry partTable[PART_COUNT];
extern int16_t currentPart;                     // -1 while no part is open
extern uint32_t barsClosed;                     // measures that took time, from the start of the build

/// Ends the measure in progress: the length check with its warning, padding, advance, accidentals,
/// voice 1. Returns 1, or 0 when a voice could not be padded (its buffer is full).
int closeMeasure();

// Handlers of the interpreter loop (CmdResult).
int cmdMeasure();          // M
int cmdBeatsPerMeasure();  // |
int cmdPart();             // P
int cmdRepeat();           // R
