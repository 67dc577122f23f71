// The teletype rules of the screen model.
#include "host/console.h"

#include <gtest/gtest.h>

#include "host/script_backend.h"

class ConsoleTest : public ::testing::Test {
protected:
  void SetUp() override { scriptBackendInstall(); }
};

TEST_F(ConsoleTest, ControlCharactersMoveWithoutWriting) {
  conGotoXY(5, 3);
  conWrite("AB\bC");  // BS steps back over B
  EXPECT_EQ(screenRowTrimmed(3), "    AC");
  conWrite("\rZ");    // CR goes to column 1
  EXPECT_EQ(screenRowTrimmed(3), "Z   AC");
  conWrite("\n");     // LF keeps the column
  EXPECT_EQ(conWhereX(), 2);
  EXPECT_EQ(conWhereY(), 4);
  conWrite("\a");
  EXPECT_EQ(scriptBellCount(), 1);
  EXPECT_EQ(conWhereX(), 2);
  conGotoXY(1, 5);
  conWrite("\b");     // no move left of column 1
  EXPECT_EQ(conWhereX(), 1);
}

TEST_F(ConsoleTest, WrapsAfterColumn80AndScrollsAfterRow25) {
  conGotoXY(80, 1);
  conWrite("XY");
  EXPECT_EQ(screenRow(1)[79], 'X');
  EXPECT_EQ(screenRowTrimmed(2), "Y");
  conGotoXY(1, 25);
  conWrite("bottom");
  conGotoXY(80, 25);
  conWrite("!");  // the wrap from the last cell scrolls the screen
  EXPECT_EQ(screenRowTrimmed(24).substr(0, 6), "bottom");
  EXPECT_EQ(conWhereY(), 25);
  EXPECT_EQ(conWhereX(), 1);
  EXPECT_EQ(screenRowTrimmed(1), "Y");
}

TEST_F(ConsoleTest, ClearsUseTheCurrentColours) {
  conSetTextColor(15);
  conSetBackground(0);
  conWrite("abc");
  conGotoXY(2, 1);
  conClearEol();
  EXPECT_EQ(screenRowTrimmed(1), "a");
  EXPECT_EQ(consoleScreen().cells[0][1].attr, 0x0F);
  EXPECT_EQ(conWhereX(), 2);
  conSetBackground(1);
  conClearScreen();
  EXPECT_EQ(consoleScreen().cells[24][79].attr, 0x1F);
  EXPECT_EQ(conWhereX(), 1);
  EXPECT_EQ(conWhereY(), 1);
}
