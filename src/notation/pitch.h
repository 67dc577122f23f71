// Notes and pitch: degrees, accidentals, key signature, transposition and scale shift.
#pragma once

#include <cstdint>

#include "notation/durations.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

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

/// Degrees a note can reach: from the base 28 up or down by 15 and shifted by up to 15 either way.
constexpr int LOWEST_REACHABLE_DEGREE = BASE_DEGREE - 30;
constexpr int REACHABLE_DEGREES = 61;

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

// Every reachable degree: its note number before accidentals and transposition, far out of range
// where the note table has none, so that one range check covers both; and its degree class.
constexpr int16_t NO_NOTE = -1000;
struct ReachableDegrees {
  int16_t note[REACHABLE_DEGREES];
  int8_t degreeClass[REACHABLE_DEGREES];
};
constexpr ReachableDegrees makeReachableDegrees() {
  ReachableDegrees r{};
  for (int i = 0; i < REACHABLE_DEGREES; ++i) {
    int degree = LOWEST_REACHABLE_DEGREE + i;
    bool inTable = degree >= 0 && degree < NOTE_TABLE_SIZE;
    r.note[i] = inTable ? noteTable[degree] : NO_NOTE;
    r.degreeClass[i] = int8_t((degree % 7 + 7) % 7);
  }
  return r;
}
inline constexpr ReachableDegrees REACHABLE = makeReachableDegrees();
// The characters that may stand right behind a note's degree before its articulation: # & % and !.
struct NoteSuffixes {
  bool of[256];
};
constexpr NoteSuffixes makeNoteSuffixes() {
  NoteSuffixes n{};
  n.of[uint8_t('#')] = n.of[uint8_t('&')] = n.of[uint8_t('%')] = n.of[uint8_t('!')] = true;
  return n;
}
inline constexpr NoteSuffixes NOTE_SUFFIXES = makeNoteSuffixes();
}  // namespace pitch_tables

/// 0..9 for '0'..'9', 10..15 for 'A'..'F', -1 for every other byte.
inline int16_t hexDigit(uint8_t c) { return pitch_tables::HEX_DIGITS.of[c]; }

/// The accidentals behind a note, each at most once and in this order; the last one written wins.
/// Returns the character behind them, not taken.
inline uint8_t takeAccidentals(Scan& s, int degreeClass) {
  uint8_t next = s.peek();
  if (next == '#') {
    s.take();
    measureAccidentals[degreeClass] = 1;
    next = s.peek();
  }
  if (next == '&') {
    s.take();
    measureAccidentals[degreeClass] = -1;
    next = s.peek();
  }
  if (next == '%') {
    s.take();
    measureAccidentals[degreeClass] = 0;
    next = s.peek();
  }
  return next;
}

/// Turns a degree (before the voice's shift) into a note number with the accidentals and ! behind it,
/// then places the note. CMD_OK, or an error already reported ("Note out of range", "Too many notes").
/// Inline into the loop, so that the reading state stays in registers.
[[gnu::always_inline]] inline int emitNote(Scan& s, int degree) {
  const int shifted = degree + s.track->degreeShift;
  unsigned reach = unsigned(shifted - LOWEST_REACHABLE_DEGREE);
  // Only a shift beyond 15 could pass the reachable degrees; the first of them has no note.
  static_assert(pitch_tables::REACHABLE.note[0] == pitch_tables::NO_NOTE);
  if (reach >= unsigned(REACHABLE_DEGREES)) [[unlikely]]
    reach = 0;
  const int degreeClass = pitch_tables::REACHABLE.degreeClass[reach];
  if (pitch_tables::NOTE_SUFFIXES.of[s.peek()]) [[unlikely]] {
    // ! lets an articulation or tie mark stand behind the accidentals
    if (takeAccidentals(s, degreeClass) == '!') s.take();
  }
  // Below 1 the note would read as a rest, above 127 it is no MIDI note: the text is wrong.
  const int note = pitch_tables::REACHABLE.note[reach] + measureAccidentals[degreeClass] + transposition;
  if (unsigned(note - 1) > 126u) [[unlikely]]
    return reportErrorAt(s.pos, "Note out of range");
  return placeNote(s, int16_t(note));
}

// Commands of the interpreter loop that it runs inline, entered just past the command character c
// (CmdResult).
constexpr int NO_DEGREE = -1;
/// 0-9, A-F: a degree counted from the base in the digit direction.
inline int digitDegree(const Scan& s, uint8_t c) { return BASE_DEGREE + hexDigit(c) * s.direction; }
/// + and -: a degree above or below the base; a following character that is no digit is consumed and
/// nothing sounds (NO_DEGREE).
inline int besideDegree(Scan& s, uint8_t c) {
  int digit = hexDigit(s.take());
  if (digit < 0) return NO_DEGREE;
  return c == '+' ? BASE_DEGREE + digit : BASE_DEGREE - digit;
}
inline int noteDigit(Scan& s, uint8_t c) { return emitNote(s, digitDegree(s, c)); }
inline int noteBeside(Scan& s, uint8_t c) {
  int degree = besideDegree(s, c);
  return degree == NO_DEGREE ? CMD_OK : emitNote(s, degree);
}
/// * and @: the digit direction.
inline int setDirection(Scan& s, uint8_t c) {
  s.direction = c == '*' ? 1 : -1;
  return CMD_OK;
}

// Handlers of the interpreter loop, entered with scanPos just past the command character (CmdResult).
int cmdKey();            // K
int cmdTransposeDown();  // <
int cmdTransposeUp();    // >
int cmdScaleShift();     // ^
