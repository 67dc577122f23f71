// Notes and pitch. (Being written.)
#include "notation/pitch.h"

#include "notation/interpreter.h"

const int16_t noteTable[NOTE_TABLE_SIZE] = {};
const int16_t SHARP_ORDER[7] = {3, 0, 4, 1, 5, 2, 6};
const int16_t FLAT_ORDER[7] = {6, 2, 5, 1, 4, 0, 3};
int16_t digitDirection = 0;
int16_t transposition = 0;
int16_t keySignature[7];
int16_t measureAccidentals[7];

int16_t hexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return int16_t(c - '0');
  if (c >= 'A' && c <= 'F') return int16_t(c - 'A' + 10);
  return -1;
}
int emitNote(int16_t) { return CMD_OK; }
int cmdDigit() { return CMD_OK; }
int cmdNoteAbove() { return CMD_OK; }
int cmdNoteBelow() { return CMD_OK; }
int cmdDirectionUp() { return CMD_OK; }
int cmdDirectionDown() { return CMD_OK; }
int cmdKey() { return CMD_OK; }
int cmdTransposeDown() { return CMD_OK; }
int cmdTransposeUp() { return CMD_OK; }
int cmdScaleShift() { return CMD_OK; }
