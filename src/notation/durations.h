// Durations, rests and articulation: the current duration and the placing of notes.
#pragma once

#include <cstdint>

#include "build/duration_scale.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

/// The length of the following notes and rests in ticks; shared by all voices.
extern int16_t currentDuration;

namespace duration_rules {
inline int16_t dotted(int16_t ticks) { return wrap16(wrap16(ticks * 3) / 2); }
inline int16_t triplet(int16_t ticks) { return wrap16(wrap16(ticks * 2) / 3); }

// The mark behind a note: ' and " silence its last 1 or 2 ticks, , its second half; ~ ties it.
enum Mark : uint8_t { PLAIN, APOSTROPHE, QUOTE, COMMA, TIE };
struct Marks {
  Mark of[256];
  int16_t silence[4];  // of PLAIN, APOSTROPHE, QUOTE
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

/// Places note number n in the current voice with the articulation or tie mark behind it (CmdResult).
/// A marked note is two events, the note and its silence; both are worked out without a branch, as
/// marked and plain notes come in no order a processor could foresee.
[[gnu::always_inline]] inline int placeNote(Scan& s, int16_t n) {
  using namespace duration_rules;
  VoiceTrack& track = *s.track;
  const int16_t d = s.duration;
  const Mark mark = MARKS.of[s.peek()];
  if (mark == TIE) [[unlikely]] {
    s.take();
    if (track.noteEnd != track.notes && track.noteEnd[-1].noteNumber == uint16_t(n)) {
      extendLastEvent(track, d);
      return CMD_OK;
    }
    return appendNote(track, uint16_t(n), d) ? CMD_OK : reportErrorAt(s.pos, "Too many notes");
  }
  const bool marked = mark != PLAIN;
  // Selected by mask: a compiler turns a choice between two values into a branch here.
  const int commaMask = -int(mark == COMMA);
  const int half = d / 2;
  const int fixed = MARKS.silence[mark];
  int16_t sounding = int16_t((half & commaMask) | (wrap16(d - fixed) & ~commaMask));
  int16_t silence = int16_t((half & commaMask) | (fixed & ~commaMask));
  // A silence longer than the whole note takes all of it.
  const bool swallowed = marked && sounding < 0;
  sounding = swallowed ? int16_t(0) : sounding;
  silence = swallowed ? d : silence;
  s.pos += marked;

  NoteEvent* end = track.noteEnd;
  if (end + marked >= track.noteLimit) [[unlikely]] {
    // The buffer grows (or cannot): one event at a time.
    if (!appendNote(track, uint16_t(n), sounding) || (marked && !appendNote(track, 0, silence)))
      return reportErrorAt(s.pos, "Too many notes");
    return CMD_OK;
  }
  // The silence is stored in any case: the buffer has a spare event behind its limit.
  end[0] = NoteEvent{uint16_t(n), sounding};
  end[1] = NoteEvent{0, silence};
  track.noteEnd = end + 1 + marked;
  const int base = track.baseTicks;
  const int soundingEnds = track.measureTicks + sounding;
  const int silenceEnds = wrap16(soundingEnds) + silence * marked;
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
  return CMD_OK;
}
/// $
inline int placeRest(Scan& s, uint8_t) {
  return appendRest(*s.track, s.duration) ? CMD_OK : reportErrorAt(s.pos, "Too many notes");
}
