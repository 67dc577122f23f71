// The player's voice lists, bar numbers and clock.
#include "player/play_options.h"

#include <gtest/gtest.h>

TEST(PlayOptions, VoiceListsNumberVoicesAsTheNotationDoes) {
  struct Case {
    const char* text;
    bool ok;
    // 9, A and b set bits 8, 9 and 10, so "9,A,b" gives 0x100 + 0x200 + 0x400 = 0x700.
    unsigned voices;
  } cases[] = {
      {"1", true, 0x1},      {"1,3", true, 0x5},  {"3,1,3", true, 0x5}, {"9,A,b", true, 0x700},
      {"11", true, 0x400},   {"10", true, 0x200}, {"", false, 0},       {"0", false, 0},
      {"12", false, 0},      {"1,,2", false, 0},  {"1,", false, 0},     {"1,x", false, 0},
      {" 1", false, 0},      {"-1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 matches no expected mask, so a parse that succeeds without writing voices is caught.
    unsigned voices = 99;
    EXPECT_EQ(parseVoiceList(c.text, voices), c.ok);
    // After a refusal voices is left unchecked: "1,x" has already set bit 0 by then.
    if (c.ok) {
      EXPECT_EQ(voices, c.voices);
    }
  }
}

TEST(PlayOptions, BarNumbersAreDigitsFrom1) {
  int bar = 0;
  EXPECT_TRUE(parseBarNumber("1", bar));
  EXPECT_EQ(bar, 1);
  // A leading zero does not mean octal: 2 * 10 + 9 = 29.
  EXPECT_TRUE(parseBarNumber("029", bar));
  EXPECT_EQ(bar, 29);
  // The seven digits are refused for their length, though the number would fit an int.
  for (const char* text : {"", "0", "M12", "12a", "-3", "9999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseBarNumber(text, bar));
  }
}

TEST(PlayOptions, ClockShowsMinutesAndWholeSeconds) {
  EXPECT_EQ(clockText(0), "0:00");
  EXPECT_EQ(clockText(69.04), "1:09");
  // Rounding would show 10:00 here.
  EXPECT_EQ(clockText(599.99), "9:59");
  EXPECT_EQ(clockText(3600), "60:00");
  EXPECT_EQ(clockText(-1), "0:00");
}
