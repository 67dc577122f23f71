// Bar lines, labels, beats per measure, parts and repeats, through the real loading pass and interpreter.
#include "notation/measures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pipeline/diagnostics.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "tests/support/song_fixture.h"

namespace {

using Events = std::vector<std::pair<int, int>>;

class MeasuresTest : public SongTest {};

// The warnings down column 1, up to the first empty row.
std::vector<std::string> warningsInColumn1() {
  std::vector<std::string> rows;
  for (int row = 1; row <= 20 && !screenRowTrimmed(row).empty(); ++row)
    rows.push_back(screenRowTrimmed(row));
  return rows;
}

struct Warning {
  uint32_t labelPosition;
  std::string label;
  bool isLong;
  bool operator==(const Warning&) const = default;
};
std::vector<Warning> heard;
std::vector<std::pair<std::string, int>> starts;
const BuildListener LISTENER = {
    .measureWarning = [](uint32_t position, const char* label,
                         bool isLong) { heard.push_back({position, label, isLong}); },
    .measureStart = [](const char* label, int tick) { starts.emplace_back(label, tick); }};

}  // namespace

TEST_F(MeasuresTest, BarLineChecksTheLongestVoiceAndPadsEveryVoice) {
  // S is the finest letter: S = 1, Q = 4, H = 8, W = 16; NQ|4 asks for 16 ticks a measure.
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
    Events voice1, voice2, voice11;
    int baseTicks;
  } cases[] = {
      {"NQ|4 S MA W1 V2 H1 MB", {}, {{60, 16}}, {{60, 8}, {0, 8}}, {{0, 16}}, 16},
      {"NQ|4 S MA W1 Q1 V2 H1 MB", {"Warning! Measure A is long"},
       {{60, 16}, {60, 4}}, {{60, 8}, {0, 12}}, {{0, 20}}, 20},
      {"NQ|4 S MA Q1 V2 H1 MB", {"Warning! Measure A is short"}, {{60, 4}, {0, 4}}, {{60, 8}}, {{0, 8}}, 8},
      // Without a beat or without a measure length nothing is checked, but the voices are kept in step.
      {"|4 S MA W1 Q1 V2 H1 MB", {}, {{60, 16}, {60, 4}}, {{60, 8}, {0, 12}}, {{0, 20}}, 20},
      {"NQ S MA W1 Q1 V2 H1 MB", {}, {{60, 16}, {60, 4}}, {{60, 8}, {0, 12}}, {{0, 20}}, 20},
      // The end of the text closes the last measure.
      {"NQ|4 S MZ W1 Q1", {"Warning! Measure Z is long"}, {{60, 16}, {60, 4}}, {{0, 20}}, {{0, 20}}, 20},
      // An empty label leaves two spaces; bars around an empty measure add nothing.
      {"NQ|4 S M W1 Q1 M M", {"Warning! Measure  is long"}, {{60, 16}, {60, 4}}, {{0, 20}}, {{0, 20}}, 20},
      {"NQ|4 S M M", {}, {}, {}, {}, 0},
      // After a bar the notes go to voice 1 again.
      {"S V2 Q1 M Q1", {}, {{0, 4}, {60, 4}}, {{60, 4}, {0, 4}}, {{0, 8}}, 8},
      // Two measures of 16, then one of 8: only the last one is wrong.
      {"NQ|4 S M1 W1 M2 H1 H1 M3 H1", {"Warning! Measure 3 is short"},
       {{60, 16}, {60, 8}, {60, 8}, {60, 8}}, {{0, 40}}, {{0, 40}}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(warningsInColumn1(), c.warnings);
    EXPECT_EQ(voiceEvents(0), c.voice1);
    EXPECT_EQ(voiceEvents(1), c.voice2);
    EXPECT_EQ(voiceEvents(10), c.voice11);
    for (int v = 0; v < VOICE_COUNT; ++v) {
      EXPECT_EQ(voiceTracks[v].baseTicks, c.baseTicks) << "voice " << v + 1;
      EXPECT_EQ(voiceTracks[v].measureTicks, 0) << "voice " << v + 1;
    }
  }
}

TEST_F(MeasuresTest, AccidentalsLapseAtTheBarAndTheKeyStartsThere) {
  struct Case {
    std::string text;
    Events voice1;
  } cases[] = {
      {"S *3& 3 M 3", {{64, 1}, {64, 1}, {65, 1}}},
      {"S *3& K1# 3 M 3", {{64, 1}, {65, 1}, {66, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(voiceEvents(0), c.voice1);
  }
}

TEST_F(MeasuresTest, TwentyFirstWarningGoesToRow1OfColumn35) {
  std::string text = "NQ|4 S";
  for (int k = 0; k < 21; ++k) text += " M Q1";  // 21 short measures, the last closed by the end
  ASSERT_EQ(interpretText(text), 0);
  const std::string warning = "Warning! Measure  is short";
  for (int row = 1; row <= 20; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(screenRow(row).substr(0, warning.size()), warning);
  }
  EXPECT_EQ(screenRowTrimmed(1).substr(34), warning);
  EXPECT_EQ(screenRowTrimmed(2), warning);  // nothing beside the second warning
  EXPECT_EQ(warningRow, 1);
  EXPECT_EQ(warningColumn, 35);
}

TEST_F(MeasuresTest, LabelRunsToASpaceALineEndOrTheEndOfTheText) {
  const std::string longLabel(60, 'L');
  struct Case {
    std::string text;
    std::string label;
    uint32_t labelPosition;
    Events voice1;
  } cases[] = {
      {"M12\nS1", "12", 1, {{60, 1}}},
      {"M12 S1", "12", 1, {{60, 1}}},
      {"MA S1 MB", "B", 7, {{60, 1}}},
      {"S1 MABC", "ABC", 4, {{60, 1}}},
      {"S1 M", "", 4, {{60, 1}}},
      {"S1 M \n", "", 4, {{60, 1}}},
      {"M" + longLabel + " S1", std::string(47, 'L'), 1, {{60, 1}}},
      {"S1 M" + longLabel, std::string(47, 'L'), 4, {{60, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(measureLabel, c.label);
    EXPECT_EQ(measureLabelPosition, c.labelPosition);
    EXPECT_EQ(voiceEvents(0), c.voice1);
  }
}

// Interprets text with the listener above, from empty records of what it hears.
int interpretHeard(const std::string& text) {
  heard.clear();
  starts.clear();
  buildListener = &LISTENER;
  int result = interpretText(text);
  buildListener = nullptr;
  return result;
}

TEST_F(MeasuresTest, ListenerHearsEachWarningWithThePositionOfItsLabel) {
  ASSERT_EQ(interpretHeard("NQ|4 S W1 Q1\nMA W1 Q1\nMB Q1\nM W1"), 0);
  std::vector<Warning> expected = {{0, "", true}, {14, "A", true}, {23, "B", false}};
  EXPECT_EQ(heard, expected);
}

TEST_F(MeasuresTest, ListenerHearsEachLabelWithTheTickItsMeasureStartsAt) {
  // A long measure moves every later one; a repeat names its labels again at their new times.
  ASSERT_EQ(interpretHeard("NQ|4 S PA M1 W1 M2 W1 Q1 PB M3 H1 RA"), 0);
  std::vector<std::pair<std::string, int>> expected = {{"1", 0}, {"2", 16}, {"3", 36}, {"1", 44}, {"2", 60}};
  EXPECT_EQ(starts, expected);
}

TEST_F(MeasuresTest, BeatsPerMeasureIsOneDigitFrom1To8OnceABuild) {
  struct Case {
    std::string text;
    int beats;            // when it succeeds
    const char* message;  // when it fails
    uint32_t at;          // index of the character under the marker
  } cases[] = {
      {"|1", 1, nullptr, 0},
      {"|8", 8, nullptr, 0},
      {"|9", 0, "Beats per measure out of range or invalid", 1},
      {"|0", 0, "Beats per measure out of range or invalid", 1},
      {"| 4", 0, "Beats per measure out of range or invalid", 1},
      {"S1 |", 0, "Beats per measure out of range or invalid", 4},
      {"|4 |4", 0, "Beats per measure already assigned", 4},
      {"|4 |9", 0, "Beats per measure already assigned", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int result = interpretText(c.text);
    if (!c.message) {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(rolHeader.beatsPerMeasure, c.beats);
      continue;
    }
    ASSERT_EQ(result, -1);
    EXPECT_STREQ(recordedError(), c.message);
    EXPECT_EQ(recordedErrorAt(), c.at + 1);
  }
}

TEST_F(MeasuresTest, PartsAndRepeatsThatCannotBeUsed) {
  const char* improper = "Improper part specifed";
  const char* unknown = "Unknown or incompletely formed part in repeat";
  struct Case {
    std::string text;
    const char* message;  // null: accepted
    uint32_t at;
  } cases[] = {
      {"P1", improper, 1},
      {"S1 P", improper, 4},
      {"RA", unknown, 1},
      {"R1", unknown, 1},
      {"PA S1 RA", unknown, 7},        // A is still open
      {"PA S1 PA S1 RA", unknown, 13},  // A was opened again
      {"PB S1 PA S1 RA", unknown, 13},  // A has no end yet, B does
      {"PA S1 PB RA", nullptr, 0},
      {"PAPB RA", nullptr, 0},          // an empty part repeats nothing
      {"PA S1 PA S1 PB RA", nullptr, 0},  // closed again by B
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int result = interpretText(c.text);
    if (!c.message) {
      EXPECT_EQ(result, 0) << (recordedError() ? recordedError() : "");
      continue;
    }
    ASSERT_EQ(result, -1);
    EXPECT_STREQ(recordedError(), c.message);
    EXPECT_EQ(recordedErrorAt(), c.at + 1);
  }
}

TEST_F(MeasuresTest, ImproperPartStillEndsTheOpenPart) {
  ASSERT_EQ(interpretText("PA S1 P1"), -1);
  EXPECT_EQ(partTable[0].start, 3);
  EXPECT_EQ(partTable[0].end, 7);
}

TEST_F(MeasuresTest, RepeatReplaysThePartBetweenBarLines) {
  struct Case {
    std::string text;
    Events voice1, voice2;
    int baseTicks;
  } cases[] = {
      // The repeat closes the measure in progress, replays A as a measure of its own, and goes on
      // after its letter in voice 1.
      {"PA W1 V2 H1 PB S1 RA Q1", {{60, 16}, {60, 16}, {60, 4}},
       {{60, 8}, {60, 1}, {0, 7}, {60, 8}, {0, 12}}, 36},
      // B holds a repeat of A.
      {"S*PA 1 PB RA 2 PC RB", {{62, 1}, {62, 1}, {64, 1}, {62, 1}, {64, 1}}, {{0, 5}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(voiceEvents(0), c.voice1);
    EXPECT_EQ(voiceEvents(1), c.voice2);
    EXPECT_EQ(voiceTracks[0].baseTicks, c.baseTicks);
  }
}

TEST_F(MeasuresTest, ErrorInsideARepeatShowsThePartsLineAndStopsTheBuild) {
  ASSERT_EQ(interpretText("PA\nNQ S1\nPB RA S1"), -1);
  EXPECT_STREQ(recordedError(), "Ticks per beat already assigned");
  EXPECT_EQ(recordedErrorAt(), 4u);
  EXPECT_EQ(screenRowTrimmed(20), "NQ S1");
  EXPECT_EQ(screenRow(19)[0], char(251));
  EXPECT_EQ(screenRowTrimmed(23), "Ticks per beat already assigned");
  EXPECT_EQ(voiceEvents(0), (Events{{60, 1}}));  // nothing after RA was played
}

TEST_F(MeasuresTest, LabelsCountTowardsTheLengthOfASong) {
  // A thousand repeats of a thousand repeats of a part with one note and a label of 4000 characters:
  // counted, the labels end the build long before the notes fill voice 1.
  const std::string part = "1 M" + std::string(4000, 'L') + " ";
  std::string text = "S PA " + part + "PB";
  for (int k = 0; k < 1000; ++k) text += " RA";
  text += " PC";
  for (int k = 0; k < 1000; ++k) text += " RB";
  ASSERT_EQ(interpretText(text), -1);
  EXPECT_STREQ(recordedError(), "Song too long");
  EXPECT_LE(voiceEvents(0).size(), MAX_INTERPRETED_CHARS / 4000);
}

TEST_F(MeasuresTest, BarThatCannotPadAFullVoiceStopsTheBuild) {
  // Voice 2 holds the most events a voice can (notes of no length: no duration yet), and ends in a
  // note, so its padding would need one more.
  const std::string full = "V2" + std::string(MAX_VOICE_EVENTS, '1') + " S V1 1 ";
  for (const char* bar : {"M", "RA"}) {
    SCOPED_TRACE(bar);
    ASSERT_EQ(interpretText(full + bar), -1);
    EXPECT_STREQ(recordedError(), "Too many notes");
    EXPECT_EQ(recordedErrorAt(), full.size() + 1);
  }
}
