// Notes and pitch: degrees, accidentals, key signature, transposition and scale shift.
#pragma once

#include <cstdint>

constexpr int BASE_DEGREE = 28;
constexpr int NOTE_TABLE_SIZE = 59;

/// The note number of degrees 0..58: a major scale in every octave, one octave a line; degree 28 is 60.
inline constexpr int16_t noteTable[NOTE_TABLE_SIZE] = {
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
extern const int16_t SHARP_ORDER[7];              // F C G D A E B as degree classes
extern const int16_t FLAT_ORDER[7];               // B E A D G C F

extern int16_t digitDirection;         // +1 after *, -1 after @, 0 before either
extern int16_t transposition;          // semitones, -15..15
extern int16_t keySignature[7];        // per degree class: -1, 0 or +1
extern int16_t measureAccidentals[7];  // the accidentals in force in this measure

namespace pitch_tables {
struct HexDigits {
  int8_t of[256];
};
constexpr HexDigits makeHexDigits() {
  HexDigits h{};
  for (int c = 0; c < 256; ++c) h.of[c] = -1;
  for (int c = '0'; c <= '9'; ++c) h.of[c] = int8_t(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) h.of[c] = int8_t(c - 'A' + 10);
  return h;
}
inline constexpr HexDigits HEX_DIGITS = makeHexDigits();
}  // namespace pitch_tables

/// 0..9 for '0'..'9', 10..15 for 'A'..'F', -1 for every other byte.
inline int16_t hexDigit(uint8_t c) { return pitch_tables::HEX_DIGITS.of[c]; }

// Handlers of the interpreter loop, entered with scanPos just past the command character (CmdResult).
int cmdKey();            // K
int cmdTransposeDown();  // <
int cmdTransposeUp();    // >
int cmdScaleShift();     // ^
