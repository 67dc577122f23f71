// Notes and pitch: degrees, accidentals, key signature, transposition and scale shift.
#pragma once

#include <cstdint>

constexpr int BASE_DEGREE = 28;
constexpr int NOTE_TABLE_SIZE = 59;

extern const int16_t noteTable[NOTE_TABLE_SIZE];  // note number of degrees 0..58; degree 28 is 60
extern const int16_t SHARP_ORDER[7];              // F C G D A E B as degree classes
extern const int16_t FLAT_ORDER[7];               // B E A D G C F

extern int16_t digitDirection;         // +1 after *, -1 after @, 0 before either
extern int16_t transposition;          // semitones, -15..15
extern int16_t keySignature[7];        // per degree class: -1, 0 or +1
extern int16_t measureAccidentals[7];  // the accidentals in force in this measure

/// 0..9 for '0'..'9', 10..15 for 'A'..'F', -1 for every other byte.
int16_t hexDigit(uint8_t c);
/// Turns a degree (before the voice's shift) into a note number with the accidentals and ! behind it,
/// then places the note. CMD_OK, or an error already reported ("Note out of range", "Too many notes").
int emitNote(int16_t degree);

// Handlers of the interpreter loop, entered with scanPos just past the command character (CmdResult).
int cmdDigit();          // 0-9, A-F
int cmdNoteAbove();      // +
int cmdNoteBelow();      // -
int cmdDirectionUp();    // *
int cmdDirectionDown();  // @
int cmdKey();            // K
int cmdTransposeDown();  // <
int cmdTransposeUp();    // >
int cmdScaleShift();     // ^
