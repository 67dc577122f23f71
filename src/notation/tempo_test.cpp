// The decimal reader, N and =, through the real loading pass and interpreter.
#include "notation/tempo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "build/duration_scale.h"
#include "build/loader.h"
#include "build/source_buffer.h"
#include "host/memory.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "tests/support/song_fixture.h"

namespace {

void loadOnly(const std::string& text) {
  ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1);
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
