// Durations, rests and articulation: the current duration and the placing of notes.
#pragma once

#include <cstdint>

#include "pipeline/duration_scale.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

/// The length of the following notes and rests in ticks; shared by all voices.
extern int16_t currentDuration;

namespace duration_rules {
inline int16_t dotted(int16_t ticks) { return wrap16(wrap16(ticks * 3) / 2); }
inline int16_t triplet(int16_t ticks) { return wrap16(wrap16(ticks * 2) / 3); }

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
  // The silence is stored in any case (0 ticks for a plain note): the buffer has a spare event behind
  // its limit.
  end[0] = NoteEvent{uint16_t(n), sounding};
  end[1] = NoteEvent{0, silence};
  track.noteEnd = end + 1 + marked;
  const int base = track.baseTicks;
  const int soundingEnds = track.measureTicks + sounding;
  const int silenceEnds = wrap16(soundingEnds) + silence;
  const bool overflow =
      (unsigned(base + soundingEnds) > 32767u) | (marked & (unsigned(base + silenceEnds) > 32767u));
  track.timeOverflow |= overflow;
  track.measureTicks = wrap16(silenceEnds);
  return CMD_OK;
}

// Commands of the interpreter loop that it runs inline (CmdResult).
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
