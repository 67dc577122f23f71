// The interpreter's own: the commands its loop runs inline (notes, durations, rests, voices), the
// reading state they share, and the one list of their kinds. Included by interpreter.cpp alone (and
// durations.cpp, which defines markedLengths); the rest of the code sees the contract headers.
#pragma once

#include <cassert>
#include <cstdint>

#include "pipeline/duration_scale.h"
#include "pipeline/source_buffer.h"
#include "notation/durations.h"
#include "notation/interpreter.h"
#include "notation/pitch.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"

// The loop's invariants are checked by assert, which the Debug, sanitizer and fuzz builds keep.

/// The reading state of the loop while it runs the inline commands: kept in registers, and handed to
/// the globals (scanPos, currentVoice, currentDuration, digitDirection) before any other command runs.
///
/// take and peek read the text without the bound of takeChar: an inline command is entered only for
/// a character before the end marker, takes at most one character whatever it is, and reads on only
/// over characters that are not the end marker, so no read passes it.
struct Scan {
  const uint8_t* text;
  uint32_t pos;
  VoiceTrack* track;  // of currentVoice
  int16_t duration;
  int16_t direction;

  uint8_t take() {
    assert(pos <= sourceEnd && "an inline command read past the end marker");
    return text[pos++];
  }
  uint8_t peek() const {
    assert(pos <= sourceEnd && "an inline command read past the end marker");
    return text[pos];
  }
};

/// The state of the globals, and back: the two points where a Scan starts and stops being the truth.
/// While one is live the globals are stale, so no table handler may run.
Scan scanFromGlobals();
void publishScan(const Scan& s);
/// reportError for the character before pos (CMD_REPORTED); out of line, so Scan stays in registers.
int reportErrorAt(uint32_t pos, const char* message);
/// Runs an inline command from the table of the loop, on the globals: for the character in scanChar.
template <int (*command)(Scan&, uint8_t)>
int runOnGlobals() {
  Scan s = scanFromGlobals();
  int result = command(s, scanChar);
  interpretedChars += s.pos - scanPos;
  publishScan(s);
  return result;
}

// Durations and articulation (dotted and triplet: notation/durations.h).
namespace duration_rules {
// The mark behind a note: ' " and , articulate it, ~ ties it.
enum Mark : uint8_t { PLAIN, APOSTROPHE, QUOTE, COMMA, TIE };
struct Marks {
  Mark of[256];
  int16_t silence[4];  // of APOSTROPHE and QUOTE
};
constexpr Marks makeMarks() {
  Marks m{};
  m.of[uint8_t('\'')] = APOSTROPHE;
  m.of[uint8_t('"')] = QUOTE;
  m.of[uint8_t(',')] = COMMA;
  m.of[uint8_t('~')] = TIE;
  m.silence[APOSTROPHE] = 1;
  m.silence[QUOTE] = 2;
  return m;
}
inline constexpr Marks MARKS = makeMarks();
}  // namespace duration_rules

/// The sounding part and the silence of a note under each articulation mark (plain, ', ", ,) for the
/// duration in force, worked out when the duration is set. Apart from Scan, which the loop keeps in
/// registers: an array indexed by the mark has to live in memory.
struct MarkedLengths {
  int16_t sounding[4];
  int16_t silence[4];
};
extern MarkedLengths markedLengths;

/// Works out markedLengths for a duration of d ticks: ' and " silence the last 1 or 2 ticks, , the
/// second half; a silence longer than the whole note takes all of it.
inline void prepareMarks(int16_t d) {
  using namespace duration_rules;
  MarkedLengths& m = markedLengths;
  m.sounding[PLAIN] = d;
  m.silence[PLAIN] = 0;
  for (Mark mark = APOSTROPHE; mark <= QUOTE; mark = Mark(mark + 1)) {
    int16_t sounding = wrap16(d - MARKS.silence[mark]);
    m.sounding[mark] = sounding < 0 ? int16_t(0) : sounding;
    m.silence[mark] = sounding < 0 ? d : MARKS.silence[mark];
  }
  m.sounding[COMMA] = m.silence[COMMA] = int16_t(d / 2);
}

/// Places note number n in the current voice with the articulation or tie mark behind it (CmdResult).
/// A marked note is two events, the note and its silence, stored without a branch, as marked and
/// plain notes come in no order a processor could foresee.
[[gnu::always_inline]] inline int placeNote(Scan& s, int16_t n) {
  using namespace duration_rules;
  VoiceTrack& track = *s.track;
  const Mark mark = MARKS.of[s.peek()];
  if (mark == TIE) [[unlikely]] {
    s.take();
    if (track.noteEnd != track.notes && track.noteEnd[-1].noteNumber == uint16_t(n)) {
      extendLastEvent(track, s.duration);
      return CMD_OK;
    }
    return appendNote(track, uint16_t(n), s.duration) ? CMD_OK : reportErrorAt(s.pos, "Too many notes");
  }
  const bool marked = mark != PLAIN;
  const int16_t sounding = markedLengths.sounding[mark];
  const int16_t silence = markedLengths.silence[mark];
  s.pos += marked;

  NoteEvent* end = track.noteEnd;
  if (end + marked >= track.noteLimit) [[unlikely]] {
    // The buffer grows (or cannot): one event at a time.
    if (!appendNote(track, uint16_t(n), sounding) || (marked && !appendNote(track, 0, silence)))
      return reportErrorAt(s.pos, "Too many notes");
    return CMD_OK;
  }
  // The silence is stored in any case (0 ticks for a plain note) into the spare event behind the limit.
  static_assert(SPARE_NOTE_EVENTS >= 1);
  assert(end + 1 < track.noteLimit + SPARE_NOTE_EVENTS && "a note's silence past the spare event");
  end[0] = NoteEvent{uint16_t(n), sounding};
  end[1] = NoteEvent{0, silence};
  track.noteEnd = end + 1 + marked;
  advanceMeasure(track, sounding);
  advanceMeasure(track, silence);  // 0 ticks for a plain note: its time was checked already
  return CMD_OK;
}

/// W H Q I S T X, with . and : behind.
inline int setDuration(Scan& s, uint8_t letter) {
  using namespace duration_rules;
  int16_t ticks = durationScale[durationRow(letter)].ticks;
  uint8_t next = s.peek();
  if (next == '.') {
    s.take();
    ticks = dotted(ticks);
  } else if (next == ':') {
    s.take();
    ticks = triplet(ticks);
    if (s.peek() == '.') {
      s.take();
      ticks = dotted(ticks);
    }
  }
  s.duration = ticks;
  prepareMarks(ticks);
  return CMD_OK;
}
/// $
inline int placeRest(Scan& s, uint8_t) {
  return appendRest(*s.track, s.duration) ? CMD_OK : reportErrorAt(s.pos, "Too many notes");
}

// Notes and pitch.
/// Degrees a note can reach: from the base 28 up or down by 15 and shifted by up to 15 either way.
constexpr int LOWEST_REACHABLE_DEGREE = BASE_DEGREE - 30;
constexpr int REACHABLE_DEGREES = 61;

namespace pitch_tables {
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

// The inline commands, entered just past the command character c (CmdResult).
constexpr int NO_DEGREE = -1;
/// 0-9, A-F: a degree counted from the base in the digit direction.
inline int digitDegree(const Scan& s, uint8_t c) { return BASE_DEGREE + hexDigit(c) * s.direction; }
/// + and -: a degree relative to the base, above or below it by the digit that follows; a following
/// character that is no digit is consumed and nothing sounds (NO_DEGREE).
inline int relativeDegree(Scan& s, uint8_t c) {
  int digit = hexDigit(s.take());
  if (digit < 0) return NO_DEGREE;
  return c == '+' ? BASE_DEGREE + digit : BASE_DEGREE - digit;
}
inline int noteDigit(Scan& s, uint8_t c) { return emitNote(s, digitDegree(s, c)); }
inline int noteRelative(Scan& s, uint8_t c) {
  int degree = relativeDegree(s, c);
  return degree == NO_DEGREE ? CMD_OK : emitNote(s, degree);
}
/// * and @: the digit direction.
inline int setDirection(Scan& s, uint8_t c) {
  s.direction = c == '*' ? 1 : -1;
  return CMD_OK;
}
/// V: selects the voice.
[[gnu::always_inline]] inline int selectVoice(Scan& s, uint8_t) {
  int voice = hexDigit(s.take()) - 1;
  if (voice < 0) return reportErrorAt(s.pos, "Invalid voice specifier");
  if (melodicMode() && voice > 8)
    return reportErrorAt(s.pos, "Voice number too large - mode is (assumed?) melodic");
  if (voice > 10) return reportErrorAt(s.pos, "Voice specification too large");
  s.track = &voiceTracks[voice];
  return CMD_OK;
}
/// Blanks, line ends and !: nothing to do.
inline int skipCharacter(Scan&, uint8_t) { return CMD_OK; }

/// The commands the loop runs inline, listed once: the kind of their characters (the label of the
/// loop's block for them), the characters, and the command the table runs for them. The enum, the
/// loop's labels and the table's entries all come from this list.
#define SCORIX_INLINE_COMMANDS(X)                 \
  X(SKIP, " \n\t\r!", skipCharacter)              \
  X(DIGIT, "0123456789ABCDEF", noteDigit)         \
  X(RELATIVE, "+-", noteRelative)                 \
  X(DIRECTION, "*@", setDirection)                \
  X(DURATION, DURATION_LETTERS, setDuration)      \
  X(REST, "$", placeRest)                         \
  X(VOICE, "V", selectVoice)

/// The kind of a character for the loop: BY_TABLE, or one of the inline commands.
enum InlineKind : uint8_t {
  BY_TABLE,
#define SCORIX_KIND(kind, characters, command) kind,
  SCORIX_INLINE_COMMANDS(SCORIX_KIND)
#undef SCORIX_KIND
  INLINE_KIND_COUNT
};
