// Notes and pitch: degrees, accidentals, key signature, transposition and scale shift.
#include "notation/pitch.h"

#include "notation/durations.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

// A major scale in every octave, one octave a line: degree 0 is note 12, the base degree 28 is 60.
const int16_t noteTable[NOTE_TABLE_SIZE] = {
    12, 14, 16, 17, 19, 21, 23,
    24, 26, 28, 29, 31, 33, 35,
    36, 38, 40, 41, 43, 45, 47,
    48, 50, 52, 53, 55, 57, 59,
    60, 62, 64, 65, 67, 69, 71,
    72, 74, 76, 77, 79, 81, 83,
    84, 86, 88, 89, 91, 93, 95,
    96, 98, 100, 101, 103, 105, 107,
    108, 110, 112,
};
const int16_t SHARP_ORDER[7] = {3, 0, 4, 1, 5, 2, 6};
const int16_t FLAT_ORDER[7] = {6, 2, 5, 1, 4, 0, 3};
int16_t digitDirection = 0;
int16_t transposition = 0;
int16_t keySignature[7];
int16_t measureAccidentals[7];

namespace {

constexpr int LOWEST_NOTE = 1;
constexpr int HIGHEST_NOTE = 127;

// The degree class of every degree in the table, so that a note needs no division.
struct DegreeClasses {
  int8_t of[NOTE_TABLE_SIZE];
};
constexpr DegreeClasses makeDegreeClasses() {
  DegreeClasses d{};
  for (int degree = 0; degree < NOTE_TABLE_SIZE; ++degree) d.of[degree] = int8_t(degree % 7);
  return d;
}
constexpr DegreeClasses DEGREE_CLASSES = makeDegreeClasses();

// The accidentals behind a note, each at most once and in this order; the last one written wins.
// Returns the character behind them, not taken.
uint8_t takeAccidentals(int degreeClass) {
  uint8_t next = peekChar();
  if (next == '#') {
    takeChar();
    measureAccidentals[degreeClass] = 1;
    next = peekChar();
  }
  if (next == '&') {
    takeChar();
    measureAccidentals[degreeClass] = -1;
    next = peekChar();
  }
  if (next == '%') {
    takeChar();
    measureAccidentals[degreeClass] = 0;
    next = peekChar();
  }
  return next;
}

int relativeNote(int sign) {
  int16_t digit = hexDigit(takeChar());
  if (digit < 0) return CMD_OK;  // the character is consumed and nothing sounds
  return emitNote(int16_t(BASE_DEGREE + sign * digit));
}

int transpose(int sign) {
  int16_t digit = hexDigit(takeChar());
  if (digit < 0) {
    giveBack();
    return CMD_FAILED;
  }
  transposition = int16_t(sign * digit);
  return CMD_OK;
}

}  // namespace

int16_t hexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return int16_t(c - '0');
  if (c >= 'A' && c <= 'F') return int16_t(c - 'A' + 10);
  return -1;
}

int emitNote(int16_t degree) {
  int shifted = degree + voiceTracks[currentVoice].degreeShift;
  bool inTable = shifted >= 0 && shifted < NOTE_TABLE_SIZE;
  int degreeClass = inTable ? DEGREE_CLASSES.of[shifted] : ((shifted % 7) + 7) % 7;
  uint8_t next = takeAccidentals(degreeClass);
  int note = inTable ? noteTable[shifted] + measureAccidentals[degreeClass] + transposition : 0;
  if (next == '!') takeChar();  // lets an articulation or tie mark stand behind the accidentals
  // Below 1 the note would read as a rest, above 127 it is no MIDI note: the text is wrong.
  if (!inTable || note < LOWEST_NOTE || note > HIGHEST_NOTE) return reportError("Note out of range");
  return placeNote(int16_t(note));
}

int cmdDigit() { return emitNote(int16_t(BASE_DEGREE + hexDigit(scanChar) * digitDirection)); }
int cmdNoteAbove() { return relativeNote(1); }
int cmdNoteBelow() { return relativeNote(-1); }

int cmdDirectionUp() {
  digitDirection = 1;
  return CMD_OK;
}

int cmdDirectionDown() {
  digitDirection = -1;
  return CMD_OK;
}

int cmdKey() {
  for (int k = 0; k < 7; ++k) keySignature[k] = measureAccidentals[k] = 0;
  uint8_t count = takeChar();
  if (count < '0' || count > '7') {
    giveBack();  // a key without sharps or flats; the character is the next command
    return CMD_OK;
  }
  uint8_t kind = takeChar();
  if (kind != '#' && kind != '&') return CMD_FAILED;
  const int16_t* order = kind == '#' ? SHARP_ORDER : FLAT_ORDER;
  for (int i = 0; i < count - '0'; ++i) keySignature[order[i]] = kind == '#' ? 1 : -1;
  return CMD_OK;
}

int cmdTransposeDown() { return transpose(-1); }
int cmdTransposeUp() { return transpose(1); }

int cmdScaleShift() {
  uint8_t sign = takeChar();
  if (sign != '+' && sign != '-') return CMD_FAILED;
  int16_t digit = hexDigit(takeChar());
  if (digit < 0) return CMD_FAILED;
  voiceTracks[currentVoice].degreeShift = sign == '+' ? digit : int16_t(-digit);
  return CMD_OK;
}
