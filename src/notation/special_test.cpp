// The (I...), (V...), (P...) and (M=...) statements, through the real loading pass and interpreter.
#include "notation/special.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/memory.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "tests/support/song_fixture.h"

namespace {

using Levels = std::vector<std::pair<int, float>>;
using Names = std::vector<std::pair<int, std::string>>;

enum Track { VOLUME, PITCH, INSTRUMENT };

template <typename Node>
Levels levels(const Node* head, uint16_t count) {
  Levels events;
  for (const Node* node = count ? head : nullptr; node; node = node->next)
    events.emplace_back(node->time, node->value);
  return events;
}

// Volume events of one voice as time and value pairs. The index counts from 0, so volumes(0) is
// the voice that a statement calls 1.
Levels volumes(int voice) { return levels(voiceTracks[voice].volumeHead, voiceTracks[voice].volumeCount); }
Levels pitches(int voice) { return levels(voiceTracks[voice].pitchHead, voiceTracks[voice].pitchCount); }

// Names are copied into strings, so the result does not depend on the nodes once it is built.
Names instruments(int voice) {
  Names events;
  const VoiceTrack& track = voiceTracks[voice];
  for (const InstrumentEvent* node = track.instrumentCount ? track.instrumentHead : nullptr; node;
       node = node->next)
    events.emplace_back(node->time, node->name);
  return events;
}

class SpecialTest : public SongTest {};

}  // namespace

// Each text runs through a whole build, then the lists of all voices are compared. The first case
// shows the rule for times: W1 and H1 make 64 + 32 = 96 ticks, and H1 and I1 add 32 + 8 = 40.
// Voice 2 is stamped 136 as well, because the time comes from the current voice and not from the
// voice that receives the event.
TEST_F(SpecialTest, StatementsPutEventsIntoTheChosenVoices) {
  // X is the finest letter wherever it appears: X = 1, I = 8, H = 32, W = 64. (Letters inside a
  // statement count for the scale too.)
  const Levels none;
  struct Case {
    std::string text;
    Track track;
    std::vector<Levels> levels;  // voices 1 to 11 (fewer: the rest must be empty)
    // Number of key presses the text must wait for. A statement without a voice list pauses once
    // before it falls back on the current voice.
    int pauses;
  } cases[] = {
      // Voice 1 stands 40 ticks into the measure after the bar at 96; voice 2 has nothing there yet.
      {"X W1 H1 M H1 I1 (V12=0.5)", VOLUME, {{{0, 0.75f}, {136, 0.5f}}, {{0, 0.75f}, {136, 0.5f}}, none}, 0},
      {"(V0-0.1)", VOLUME, std::vector<Levels>(11, {{0, 0.65f}}), 0},
      {"(V10=1)", VOLUME, std::vector<Levels>(11, {{0, 1.0f}}), 0},
      {"(V0Z=1)", VOLUME, std::vector<Levels>(11, {{0, 1.0f}}), 0},
      {"(M=P)(VA=1)", VOLUME, {none, none, none, none, none, none, none, none, none, {{0, 1.0f}}, none}, 0},
      {"(M=P)(VB1B=0.25)", VOLUME, {{{0, 0.25f}}, none, none, none, none, none, none, none, none, none,
                                     {{0, 0.25f}}}, 0},
      {"(V1=2)", VOLUME, {{{0, 1.0f}}}, 0},
      {"(V1-2)", VOLUME, {{{0, 0.0f}}}, 0},
      {"(V1=LOUD)", VOLUME, {{{0, 0.0f}}}, 0},
      {"(V1=+0.1)", VOLUME, {{{0, 0.1f}}}, 0},  // the sign belongs to the value
      {"(V1+0.1)", VOLUME, {{{0, 0.85f}}}, 0},
      // The full stop behind the X makes the X a dotted letter for the scale: X = 2.
      {"(V1=0.5) X1 (V1-0.25)", VOLUME, {{{0, 0.5f}, {2, 0.25f}}}, 0},
      {"(V1=1E-1)", VOLUME, {{{0, 0.1f}}}, 0},
      {"(V1=INF)", VOLUME, {{{0, 0.0f}}}, 0},
      {"(V1=1E999)(V2=-1E999)", VOLUME, {{{0, 1.0f}}, {{0, 0.0f}}}, 0},
      {"X V3 X1 (V=1)", VOLUME, {none, none, {{0, 0.75f}, {1, 1.0f}}}, 1},  // the current voice
      {"(P1=3)", PITCH, {{{0, 2.0f}}}, 0},
      {"(P1=-1)", PITCH, {{{0, 0.0f}}}, 0},
      {"X W1 (P3+0.25)", PITCH, {none, none, {{0, 1.0f}, {64, 1.25f}}}, 0},
      {"(P2-0.5)", PITCH, {none, {{0, 0.5f}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The keys have to be queued before the build starts, since the pause happens inside it.
    for (int k = 0; k < c.pauses; ++k) scriptPushKey(13);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(scriptKeyReads(), c.pauses);
    // Every voice is checked, not just the listed ones, so an event that strays into another voice
    // fails the case.
    for (int v = 0; v < VOICE_COUNT; ++v) {
      SCOPED_TRACE(v + 1);
      const Levels expected = size_t(v) < c.levels.size() ? c.levels[v] : none;
      EXPECT_EQ(c.track == VOLUME ? volumes(v) : pitches(v), expected);
    }
    // Key reads are compared with the pauses of one case alone, so the reads of this case must not
    // carry over into the next.
    scriptBackendInstall();
  }
}

// The name is typed in small letters but stored in capitals, whereas the default at time 0 keeps
// its small letters. That tells the two events apart: the default opens the list, and the
// statement's own name follows after W1, at 64.
TEST_F(SpecialTest, InstrumentIsTakenAsWrittenAfterAPauseForTheCurrentVoice) {
  scriptPushKey('x');
  ASSERT_EQ(interpretText("X W1 (I=piano1)"), 0);
  EXPECT_EQ(scriptKeyReads(), 1);
  EXPECT_EQ(screenRowTrimmed(23), "Press any key to continue..");
  EXPECT_EQ(instruments(0), (Names{{0, "piano1"}, {64, "PIANO1"}}));
  EXPECT_EQ(instruments(1), Names{});
}

// Eight characters are the longest name accepted, and a blank inside a name is kept. The W1 in the
// later cases moves the statement to tick 64, so the default becomes visible as a separate event
// at 0.
TEST_F(SpecialTest, InstrumentNamesOfEightCharactersAndPercussiveDefaults) {
  struct Case {
    std::string text;
    int voice;
    Names names;
  } cases[] = {
      {"(I1=ABCDEFGH)", 0, {{0, "ABCDEFGH"}}},
      {"X W1 (I2=FLUTE 1)", 1, {{0, "piano1"}, {64, "FLUTE 1"}}},
      // The list of voice 7 starts after time 0 from the default in force: the percussive one.
      {"(M=P) W1 (I7=X)", 6, {{0, "bdrum1"}, {64, "X"}}},
      {"(M=P)(M=M) W1 (I8=X)", 7, {{0, "snare1"}, {64, "X"}}},
      {"W1 (I9=X)", 8, {{0, "piano1"}, {64, "X"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(instruments(c.voice), c.names);
  }
}

// M=P sets the mode and also replaces the default instruments, while M=M sets only the mode: after
// (M=P)(M=M) the mode is 1 but voice 7 still has bdrum1. Without a statement the mode is 2.
TEST_F(SpecialTest, ModeStatementSetsTheModeAndTheDefaultInstruments) {
  struct Case {
    std::string text;
    int result;
    int mode;
    const char* voice7;
    const char* voice11;
  } cases[] = {
      {"X", 0, 2, "piano1", "piano1"},
      {"(M=M)", 0, 1, "piano1", "piano1"},
      {"(M=P)", 0, 0, "bdrum1", "hihat1"},
      {"(M=P)(M=M)", 0, 1, "bdrum1", "hihat1"},
      {"(M=P", -1, 2, "bdrum1", "hihat1"},  // copied before the missing bracket is noticed
      {"(M=PX", -1, 2, "bdrum1", "hihat1"},
      {"(M=MX", -1, 2, "piano1", "piano1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), c.result);
    // The mode changes only once the closing bracket has been read, so the unclosed statements
    // leave it at 2.
    EXPECT_EQ(rolHeader.voiceMode, c.mode);
    EXPECT_STREQ(voiceTracks[6].defaultInstrument, c.voice7);
    EXPECT_STREQ(voiceTracks[10].defaultInstrument, c.voice11);
    // Voice 1 has the same default in both modes, so it must not change in any case.
    EXPECT_STREQ(voiceTracks[0].defaultInstrument, "piano1");
  }
}

// The marker shows how far reading had come when the fault was noticed. Voice letters and the
// length of a name are judged only after the closing bracket: (VG=1) is marked at 5, the bracket,
// and not at 2, the G. A missing argument is marked where the list ends.
TEST_F(SpecialTest, EveryFailureShowsItsMessageAndStopsTheBuild) {
  // Thirty characters fill an argument, so the extra 1 in the last two cases is the 31st and gets
  // the marker: index 2 + 30 = 32 in the voice list and 4 + 30 = 34 in the value.
  const std::string thirty(30, '1');
  struct Case {
    std::string text;
    const char* message;
    uint32_t at;  // index of the character under the marker
  } cases[] = {
      {"(V1)", "Missing argument", 3},
      {"(I)", "Missing argument", 2},
      {"(V1\n=1)", "Missing argument", 3},
      {"(V1", "Missing argument", 3},  // the end of the text ends the list
      {"(V1=0.5\n)", "Incomplete special function", 7},
      {"(V1=0.5", "Incomplete special function", 7},
      {"(I1+X)", "Invalid operator in instrument statement", 5},
      {"(I1-X)", "Invalid operator in instrument statement", 5},
      {"(I1=)", "No instrument specified", 4},
      {"(I1=ABCDEFGHI)", "Instrument name too long", 13},
      {"(VG=1)", "Invalid voice specification in statement", 5},
      {"(V 1=1)", "Invalid voice specification in statement", 6},
      {"(VC=1)", "Invalid voice specification in statement", 5},
      {"(M=P)(VC=1)", "Invalid voice specification in statement", 10},
      {"(V1G0=1)", "Invalid voice specification in statement", 7},  // the 0 comes too late
      {"(VA=1)", "Invalid voice specifier - mode is (assumed?) melodic", 5},
      {"(M=P)(M=M)(VB=1)", "Invalid voice specifier - mode is (assumed?) melodic", 15},
      {"(M-P)", "Expected '='", 2},
      {"(M=X)", "Expected (M)elodic or (P)ercussive", 3},
      {"(M=P", "Special function not closed", 4},
      {"(M=M X", "Special function not closed", 4},
      {"(V" + thirty + "1=1)", "Argument too long", 32},
      {"(V1=" + thirty + "1)", "Argument too long", 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), -1);
    EXPECT_STREQ(recordedError(), c.message);
    // The loaded text has a line end in front of its first character, which shifts every position
    // by one.
    EXPECT_EQ(recordedErrorAt(), c.at + 1);
    EXPECT_EQ(screenRowTrimmed(23), c.message);
  }
}

// Both arguments are filled to the limit of 30 characters. The second list names voice 1 thirty
// times, yet the change is applied once: 0.5 + 0.25 = 0.75, where repeated additions would have
// ended at the upper bound of 1.
TEST_F(SpecialTest, ThirtyCharactersAreStillAValue) {
  const std::string value = "0.5" + std::string(27, '0');
  ASSERT_EQ(interpretText("(V1=" + value + ")(V" + std::string(30, '1') + "+0.25)"), 0);
  EXPECT_EQ(volumes(0), (Levels{{0, 0.75f}}));
}

// This message goes to row 20, unlike the other failures, which use row 23; the rows checked here
// must stay empty.
TEST_F(SpecialTest, NotASpecialFunctionStandsAloneOnRow20) {
  ASSERT_EQ(interpretText("(X=1)"), -1);
  EXPECT_EQ(screenRowTrimmed(20), "Not a special function");
  EXPECT_EQ(screenRowTrimmed(19), "");
  EXPECT_EQ(screenRowTrimmed(23), "");
  EXPECT_STREQ(recordedError(), "Not a special function");
}

TEST_F(SpecialTest, EventThatCannotBeStoredStopsTheBuildAndKeepsTheEarlierVoices) {
  // Each of the three volume lists starts with one allocation at time 0: let the third one fail.
  const std::string text = "(V123=0.5) X1";
  // A first build without failures counts the allocations, so the test needs no fixed number for
  // those made before the statement.
  long before = hostAllocationCount();
  ASSERT_EQ(interpretText(text), 0);
  // Taking off the three list nodes leaves the allocations that come before them. This holds
  // because the X1 after the statement allocates nothing. With 15 in total, setup would be 12 and
  // the 15th would fail.
  long setup = hostAllocationCount() - before - 3;
  hostFailAllocationAt(setup + 3);
  int result = interpretText(text);
  // The failure is switched off before the checks, so it concerns the second build alone.
  hostFailAllocationAt(0);
  ASSERT_EQ(result, -1);
  EXPECT_EQ(volumes(0), (Levels{{0, 0.5f}}));
  EXPECT_EQ(volumes(1), (Levels{{0, 0.5f}}));
  // A failed first allocation leaves the list empty, because the count is raised only after the
  // node exists.
  EXPECT_EQ(volumes(2), Levels{});
  EXPECT_EQ(voiceEvents(0), (std::vector<std::pair<int, int>>{}));  // the build went no further
}
