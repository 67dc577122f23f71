// The decimal reader, N and =, through the real loading pass and interpreter.
#include "notation/tempo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/duration_scale.h"
#include "pipeline/loader.h"
#include "pipeline/source_buffer.h"
#include "host/memory.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "tests/support/song_fixture.h"

namespace {

using Events = std::vector<std::pair<int, float>>;

Events tempoEvents() {
  Events events;
  const TempoEvent* node = tempoCount ? tempoHead : nullptr;
  for (; node; node = node->next) events.emplace_back(node->time, node->value);
  return events;
}

void loadOnly(const std::string& text) {
  ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
  scanPos = 1;  // the first character of the text
}

class TempoTest : public SongTest {};

}  // namespace

TEST(DecimalToFloat, LongestDecimalPrefixCounts) {
  const std::string nines(400, '9');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  struct Case {
    std::string text;
    float value;
  } cases[] = {
      {"", 0.0f},          {"1.2.3", 1.2f},     {"  -2.5", -2.5f},  {"\t+3X", 3.0f},
      {".5", 0.5f},        {"5.", 5.0f},        {".", 0.0f},        {"-", 0.0f},
      {"1.5E1X", 15.0f},   {"2e-1", 0.2f},      {"1E", 1.0f},       {"1E+", 1.0f},
      {"1E+X3", 1.0f},     {"LOUD", 0.0f},      {"0.1", 0.1f},      {"96", 96.0f},
      // Not numbers in the decimal form: they must not become infinities or NaNs.
      {"INF", 0.0f},       {"-INFINITY", 0.0f}, {"NAN", 0.0f},      {"NAN(1)", 0.0f},
      {"0X1A", 0.0f},      {"0x1p3", 0.0f},
      // Beyond the float range the value saturates; below it, it vanishes.
      {"1E39", FLT_MAX},   {"-1E999", -FLT_MAX}, {nines, FLT_MAX},  {"1E-999", 0.0f},
      {tiny, 0.0f},        {"1E99999999999999999999", FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimalToFloat(c.text.c_str()), c.value);
  }
}

TEST_F(TempoTest, ReadNumberTakesDigitsAndPointsAndTheCharacterAfterThem) {
  struct Case {
    std::string text;
    float value;
    bool tooLong;
    uint32_t next;  // scanPos afterwards
  } cases[] = {
      {"12.5X", 12.5f, false, 6},
      {"1.2.3 ", 1.2f, false, 7},
      {"-5", 0.0f, false, 2},       // no sign: the - ends the number
      {"1E3", 1.0f, false, 3},      // no exponent either
      {"", 0.0f, false, 2},         // the end of the text ends it
      {std::string(27, '0') + "1.5Q", 1.5f, false, 32},  // 30 characters are still a number
      {std::string(31, '1'), 0.0f, true, 32},  // gives 0  // the 31st digit is taken: the marker goes under it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    loadOnly(c.text);
    bool tooLong = false;
    float value = readNumber(&tooLong);
    EXPECT_EQ(tooLong, c.tooLong);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(scanPos, c.next);
    releaseSong();
  }
}

TEST_F(TempoTest, BeatLetterSetsTicksPerBeatAndTheBasicTempo) {
  // S is the finest letter in every text here: S = 1, I = 2, Q = 4, H = 8, W = 16.
  struct Case {
    std::string text;
    int ticksPerBeat;
    float basicTempo;
    Events tempo;
    std::vector<std::pair<int, int>> voice1;
  } cases[] = {
      {"NQ S", 4, 0.0f, {}, {}},
      {"NH S", 8, 0.0f, {}, {}},
      {"NI S", 2, 0.0f, {}, {}},
      {"NS", 1, 0.0f, {}, {}},
      {"NQ=96 S", 4, 96.0f, {}, {}},
      // With a space between them the = is a tempo change of its own, clamped to 10.
      {"NQ =96 S", 4, 0.0f, {{0, 10.0f}}, {}},
      // The number swallows the letter that ends it: the note keeps the quarter of before.
      {"Q NQ=120S1", 4, 120.0f, {}, {{60, 4}}},
      // The + ends an empty number and is gone; the 5 is a note of its own.
      {"S NQ=+5", 4, 0.0f, {}, {{60, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(rolHeader.ticksPerBeat, c.ticksPerBeat);
    EXPECT_EQ(rolHeader.basicTempo, c.basicTempo);
    EXPECT_EQ(tempoEvents(), c.tempo);
    EXPECT_EQ(voiceEvents(0), c.voice1);
  }
}

TEST_F(TempoTest, BeatLetterOfNoTicksLeavesTheBeatOpen) {
  // A scale that did not reach S gives it 0 ticks: the N sets nothing, and the next N is accepted.
  loadOnly("SH");
  rolHeader.ticksPerBeat = 0;
  durationScale[ROW_S].ticks = 0;
  durationScale[ROW_H].ticks = 8;
  ASSERT_EQ(cmdBeat(), CMD_OK);
  EXPECT_EQ(rolHeader.ticksPerBeat, 0);
  ASSERT_EQ(cmdBeat(), CMD_OK);
  EXPECT_EQ(rolHeader.ticksPerBeat, 8);
}

TEST_F(TempoTest, TempoChangesAreStampedWithTheCurrentVoicesTime) {
  // X is the finest letter: X = 1, I = 8, H = 32, W = 64.
  struct Case {
    std::string text;
    Events tempo;
  } cases[] = {
      {"=1.5 X", {{0, 1.5f}}},
      {"W1 H1 =+0.5 X", {{0, 1.0f}, {95, 1.5f}}},
      {"=1.2 W1 W1 W1 =-0.5 X", {{0, 1.2f}, {191, 1.2f - 0.5f}}},
      {"=+0.5 X", {{0, 1.5f}}},  // a relative change at the very start stays at 0
      {"=1.5 W1 =+ X", {{0, 1.5f}, {63, 1.5f}}},
      {"=2 =3 X", {{0, 3.0f}}},   // two changes at one point leave the second
      {"=0.001 =-5 X", {{0, 0.01f}}},
      // Voice 2 is further on, but the stamp is the time of voice 1, the current one.
      {"V2 W1 V1 X1 =2", {{0, 1.0f}, {1, 2.0f}}},
      {"W1 M V2 H1 V1 I1 =.5 X", {{0, 1.0f}, {72, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), 0) << (recordedError() ? recordedError() : "");
    EXPECT_EQ(tempoEvents(), c.tempo);
  }
}

TEST_F(TempoTest, ErrorsStopTheBuildWithTheMarkerInPlace) {
  const std::string longNumber(31, '1');
  struct Case {
    std::string text;
    const char* message;
    uint32_t at;  // index in the text of the character under the marker
  } cases[] = {
      {"NQ S NQ", "Ticks per beat already assigned", 5},
      {"NW S", "Invalid note specified", 1},
      {"NX S", "Invalid note specified", 1},
      {"NT S", "Invalid note specified", 1},
      {"N S", "Invalid note specified", 1},
      {"S = 1", "Requires '+', '-' and/or floating point value", 2},
      {"S =Q", "Requires '+', '-' and/or floating point value", 2},
      {"S =", "Requires '+', '-' and/or floating point value", 2},
      {"S =" + longNumber, "Argument too long", 33},
      {"S =+" + longNumber, "Argument too long", 34},
      {"NS=" + longNumber, "Argument too long", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(interpretText(c.text), -1);
    EXPECT_STREQ(recordedError(), c.message);
    EXPECT_EQ(recordedErrorAt(), c.at + 1);  // the SourceBuffer's line end comes first
  }
}

TEST_F(TempoTest, TempoChangeThatCannotBeStoredGetsTheLoopsMessage) {
  const std::string text = "S =2 S";
  long before = hostAllocationCount();
  ASSERT_EQ(interpretText(text), 0);
  long setup = hostAllocationCount() - before - 1;  // one node for the change
  hostFailAllocationAt(setup + 1);
  int result = interpretText(text);
  hostFailAllocationAt(0);
  ASSERT_EQ(result, -1);
  EXPECT_STREQ(recordedError(), "Invalid specifier in equate");
  EXPECT_EQ(recordedErrorAt(), 5u);  // under the space that ended the number
  EXPECT_EQ(tempoCount, 0);
}
