// Durations, rests, articulation and ties through the real loading pass and interpreter.
#include "notation/durations.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pipeline/duration_scale.h"
#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "tests/support/song_fixture.h"

namespace {

using Events = std::vector<std::pair<int, int>>;

class DurationsTest : public SongTest {};

// An apostrophe in a label fixes the scale without placing anything: X = 3, I = 24, Q = 48.
const std::string SCALE = "M' *";

}  // namespace

TEST_F(DurationsTest, LengthsOfNotesAndTheirMarks) {
  struct Case {
    std::string text;
    Events events;  // of voice 1
  } cases[] = {
      {SCALE + "Q0", {{60, 48}}},
      {SCALE + "Q.0", {{60, 72}}},
      {SCALE + "Q:0", {{60, 32}}},
      {SCALE + "Q:.0", {{60, 48}}},
      {SCALE + "I0 Q0", {{60, 24}, {60, 48}}},
      {SCALE + "X.0", {{60, 4}}},
      {SCALE + "Q0'", {{60, 47}, {0, 1}}},
      {SCALE + "Q0\"", {{60, 46}, {0, 2}}},
      {SCALE + "Q0,", {{60, 24}, {0, 24}}},
      {SCALE + "Q.0'", {{60, 71}, {0, 1}}},
      {SCALE + "X0,", {{60, 1}, {0, 1}}},
      {SCALE + "X:0\"", {{60, 0}, {0, 2}}},
      {SCALE + "X:0'", {{60, 1}, {0, 1}}},
      {SCALE + "Q0#!'", {{61, 47}, {0, 1}}},
      {SCALE + "Q0'$", {{60, 47}, {0, 49}}},
      {SCALE + "Q$ I$ 0", {{0, 72}, {60, 24}}},
      {SCALE + "Q V2 I0 V1 0", {{60, 24}}},
      // Ties join a note to the identical note before it in the voice, across bar lines too.
      {SCALE + "Q0 0~", {{60, 96}}},
      {SCALE + "Q0 I0~", {{60, 72}}},
      {SCALE + "Q0 M 0~", {{60, 96}}},
      {SCALE + "Q1# 2&~", {{63, 96}}},
      {SCALE + "Q0 0!~", {{60, 96}}},
      {SCALE + "Q0~", {{60, 48}}},
      {SCALE + "Q$ 0~", {{0, 48}, {60, 48}}},
      {SCALE + "Q0' 0~", {{60, 47}, {0, 1}, {60, 48}}},
      {SCALE + "Q0 1~", {{60, 48}, {62, 48}}},
      // No duration letter yet: the mark is longer than the note, so all of it is silence.
      {"0' 0\" M'", {{60, 0}, {0, 0}, {60, 0}, {0, 0}}},
      // The finest letter used has one tick when no apostrophe or double quote occurs.
      {"*X0,", {{60, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptBackendInstall();
    ASSERT_EQ(interpretText(c.text), 0) << screenRowTrimmed(23);
    EXPECT_EQ(voiceEvents(0), c.events);
  }
}

TEST_F(DurationsTest, ATieAddsToTheMeasure) {
  ASSERT_EQ(interpretText(SCALE + "Q0 0~ V2 W0 M"), 0);
  EXPECT_EQ(voiceEvents(0), (Events{{60, 96}, {0, 96}}));
  EXPECT_EQ(voiceTracks[0].baseTicks, 192);
}

TEST_F(DurationsTest, MarksWhereNoNoteTakesThem) {
  struct Case {
    std::string text;
    int column;  // of the marker, 0-based
    std::string message;
  } cases[] = {
      {SCALE + "Q..0", 6, "Duration modifier must follow W, H, Q, I, S, or T"},
      {SCALE + "Q.:0", 6, "Duration modifier must follow W, H, Q, I, S, or T"},
      {SCALE + "Q::0", 6, "Duration modifier must follow W, H, Q, I, S, or T"},
      {SCALE + "Q0 .", 7, "Duration modifier must follow W, H, Q, I, S, or T"},
      {SCALE + "Q0''", 7, "Articulation must modify a note"},
      {SCALE + "Q0~,", 7, "Articulation must modify a note"},
      {SCALE + "Q0'~", 7, "Unrecognized character in this position"},
      {SCALE + "Q0 ,", 7, "Articulation must modify a note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptBackendInstall();
    ASSERT_EQ(interpretText(c.text), -1);
    EXPECT_EQ(screenRowTrimmed(23), c.message);
    EXPECT_EQ(screenRowTrimmed(19), markerRow(c.column));
  }
}

// The duration arithmetic is 16-bit: the product wraps before the division. No scale the text can
// give is that long, so the letter's ticks are set by hand.
TEST_F(DurationsTest, DottedAndTripletValuesWrapIn16Bits) {
  struct Case {
    std::string text;
    int16_t ticks;
    int16_t duration;
  } cases[] = {
      {"W.", 30000, 12232},  // 90000 wraps to 24464
      {"W:", 20000, -8512},  // 40000 wraps to -25536
      {"W:.", 20000, -12768},
      {"W.", 384, 576},
      {"W:", 384, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    releaseSong();
    ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), LOAD_DONE);
    ASSERT_EQ(allocateVoiceBuffers(), 0);
    resetSongState();
    durationScale[ROW_W].ticks = c.ticks;
    ASSERT_EQ(runInterpreter(0, sourceEnd), 0);
    EXPECT_EQ(currentDuration, c.duration);
  }
}

// A marked note is two events and the time of each is checked: a silence that ends past 32,767 ticks
// makes the voice unreadable though its sounding part ends in time. Both where the silence goes into
// the spare event behind the buffer's limit and where the buffer has to grow for it. W is set by hand
// to 32,767 ticks, S to 1 and X to 0, so that a run of X notes fills the buffer without taking time.
TEST_F(DurationsTest, AMarkedNotesSilencePast32767TicksOverflowsTheVoice) {
  constexpr long FIRST_CAPACITY = NOTE_BUFFER_BYTES / long(sizeof(NoteEvent));
  // n notes of no length; with FIRST_CAPACITY - 1 of them before it, a marked note's silence needs
  // the buffer to grow.
  auto notesBefore = [](long n) {
    std::string text(size_t(n) + 2, '1');
    text.front() = 'X';
    text.back() = ' ';
    return text;
  };
  struct Case {
    std::string text;
    bool overflow;
    bool grows;
  } cases[] = {
      {"W1'", false, false},  // the silence ends on the last tick there is
      {"S1 W1'", true, false},  // the sounding part ends on it, the silence one past
      {"S1 S1 W1\"", true, false},
      {"S1 W1", true, false},  // a plain note past it
      {notesBefore(FIRST_CAPACITY - 1) + "W1'", false, true},
      {notesBefore(FIRST_CAPACITY - 2) + "S1 W1'", true, true},
      {notesBefore(FIRST_CAPACITY - 3) + "S1 S1 W1\"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(c.text.size() < 12 ? 0 : c.text.size() - 12));
    releaseSong();
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    ASSERT_EQ(loadSourceFromMemory(bytes, c.text.size()), LOAD_DONE);
    ASSERT_EQ(allocateVoiceBuffers(), 0);
    resetSongState();
    durationScale[ROW_W].ticks = 32767;
    durationScale[ROW_S].ticks = 1;
    durationScale[ROW_X].ticks = 0;
    ASSERT_EQ(runInterpreter(0, sourceEnd), 0);
    const VoiceTrack& track = voiceTracks[0];
    EXPECT_EQ(track.timeOverflow, c.overflow);
    EXPECT_EQ(track.noteCapacity > FIRST_CAPACITY, c.grows);
    // The note and its silence, as the marks give them.
    const int sounding = c.text.back() == '\'' ? 32766 : c.text.back() == '"' ? 32765 : 32767;
    const Events events = voiceEvents(0);
    Events last(events.end() - (sounding == 32767 ? 1 : 2), events.end());
    Events expected = {{60, sounding}};  // no direction yet: every digit is the base degree
    if (sounding != 32767) expected.push_back({0, 32767 - sounding});
    EXPECT_EQ(last, expected);
  }
}
