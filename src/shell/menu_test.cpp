// Start-up, the main menu and the exit notice, on the script backend.
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/console.h"
#include "host/files.h"
#include "host/script_backend.h"
#include "rol/rol_header.h"
#include "shell/config.h"
#include "tests/support/temp_tree.h"

namespace {

// Drives start-up, the menu loop and the exit notice with scripted keys, then compares screens,
// standard output and the configuration file. The fixture installs a fresh script backend and
// zeroes the global config before each test. Keys have to be pushed before mainMenu is called, and
// a closing '9' is what lets it return.
const char MENU_SCREEN[] =
    "                             Scorix Version 3.0\n"
    "\n"
    "\n"
    "\n"
    "                           ┌─────────────────────┐\n"
    "                           │                     │\n"
    "                           │  Available options  │\n"
    "                           │                     │\n"
    "                           │ 1.) Set file name   │\n"
    "                           │ 2.) Edit file       │\n"
    "                           │ 3.) Build .ROL file │\n"
    "                           │ 4.) Change defaults │\n"
    "                           │ 5.) Play song       │\n"
    "                           │ 6.) Unused          │\n"
    "                           │ 7.) Unused          │\n"
    "                           │ 8.) Shell to DOS    │\n"
    "                           │ 9.) Exit program    │\n"
    "                           │                     │\n"
    "                           │     Enter option:   │\n"
    "                           └─────────────────────┘\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n";

// Counts only the bells sent to standard output, which is where the menu beeps; a bell rung by a
// line entry goes to the console instead.
int beeps() { return int(std::count(scriptStdout().begin(), scriptStdout().end(), '\a')); }

class MenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    scriptBackendInstall();
    // config is global and would otherwise carry the settings of one test into the next.
    std::memset(&config, 0, sizeof config);
  }
  // Fails a test in which the program asked for more keys than were scripted.
  void TearDown() override { EXPECT_FALSE(scriptKeysExhausted()); }
  TempTree dir;
};

}  // namespace

TEST_F(MenuTest, DrawsTheMenu) {
  conSetTextColor(15);
  conSetBackground(0);
  drawMenu();
  EXPECT_EQ(screenTextUtf8(), MENU_SCREEN);
  // The box in code page 437 bytes: corners, edges, and the cells just inside stay blank.
  EXPECT_EQ(screenRow(5).substr(27, 23), "\xDA" + std::string(21, '\xC4') + "\xBF");
  EXPECT_EQ(screenRow(20).substr(27, 23), "\xC0" + std::string(21, '\xC4') + "\xD9");
  // String indexes start at 0 and columns at 1, so index 27 is column 28, the left edge, and index
  // 49 is column 50, the right edge.
  for (int row = 6; row <= 19; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(screenRow(row)[27], '\xB3');
    EXPECT_EQ(screenRow(row)[49], '\xB3');
  }
  EXPECT_EQ(conWhereX(), 48);
  EXPECT_EQ(conWhereY(), 19);
  // Cells are indexed from 0: [24][79] is the last cell of row 25. Attribute 0x0F combines
  // background 0 with text color 15.
  EXPECT_EQ(consoleScreen().cells[24][79].attr, 0x0F);
  EXPECT_EQ(consoleScreen().cells[0][29].attr, 0x0F);
}

TEST_F(MenuTest, ExitNotice) {
  drawMenu();
  showExitNotice();
  EXPECT_EQ(screenRowTrimmed(1), std::string(29, ' ') + "Scorix Version 3.0");
  std::string copyright = screenRowTrimmed(3);
  EXPECT_EQ(copyright.substr(0, 17), std::string(17, ' '));
  EXPECT_EQ(copyright.substr(17, 9), "Copyright");
  // Rows 19 and 20 held the prompt and the bottom edge of the box, so finding them blank shows
  // that the menu was cleared first.
  for (int row : {2, 4, 19, 20, 23, 25}) EXPECT_EQ(screenRowTrimmed(row), "") << row;
  EXPECT_EQ(conWhereX(), 1);
  EXPECT_EQ(conWhereY(), 23);
}

TEST_F(MenuTest, KeysWithoutACommandBeepAndRedraw) {
  struct Case {
    const char* name;
    std::string keys;  // before the closing '9'
    int beeps;
  } cases[] = {
      {"6", "6", 1},
      {"7", "7", 1},
      {"letters, blank, Enter", "aZ \r", 4},
      {"F1 is 0 and ';': two beeps", std::string("\0;", 2), 2},
      {"Up is 0 and 'H'", std::string("\0H", 2), 2},
      {"Ctrl+C", "\x03", 1},
      {"code 255", "\xFF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptBackendInstall();
    scriptRecordScreens(true);
    // The cast keeps "\xFF" at code 255; where char is signed it would be pushed as -1.
    for (char key : c.keys) scriptPushKey(static_cast<unsigned char>(key));
    scriptPushKey('9');
    mainMenu();
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(scriptStdout(), std::string(size_t(c.beeps), '\a'));
    // Every code costs one read and the closing '9' one more: the four keys of "aZ \r" make five
    // reads.
    EXPECT_EQ(scriptKeyReads(), int(c.keys.size()) + 1);
    // Reads are numbered from 1. The whole menu has to be on screen at each of them, including the
    // one right after a beep.
    for (int read = 1; read <= scriptKeyReads(); ++read) {
      EXPECT_EQ(scriptScreenAtRead(read), MENU_SCREEN) << "read " << read;
    }
    EXPECT_EQ(screenTextUtf8(), std::string(25, '\n'));  // 9 clears the screen
    EXPECT_EQ(scriptKeysLeft(), 0);
  }
}

// The leading 0 is read as a key of its own and beeps; the next pass of the loop then reads 49,
// which equals '1', and opens the file name entry.
TEST_F(MenuTest, AltNBeepsThenSetsTheFileName) {
  scriptRecordScreens(true);
  scriptPushKey(0);
  scriptPushKey(49);  // Alt+N: its scan code is the digit 1
  scriptPushKeys("song.txt\r9");
  mainMenu();
  EXPECT_EQ(scriptStdout(), "\a");
  EXPECT_EQ(scriptScreenAtRead(2), MENU_SCREEN);
  // Read 3 is the first letter of the name, so the entry screen has replaced the menu by then.
  EXPECT_EQ(scriptScreenAtRead(3).substr(0, 26), "Current source filename is");
  EXPECT_STREQ(config.sourceName, "song.txt");
  // The name is stored from byte 384 of the file. Nine bytes are compared so that the terminating
  // zero after the eight characters is checked too.
  EXPECT_EQ(dir.read("tonix.cfg").substr(384, 9), std::string("song.txt\0", 9));
  EXPECT_EQ(scriptScreenAtRead(scriptKeyReads()), MENU_SCREEN);
}

TEST_F(MenuTest, ChangeDefaultsFromTheMenu) {
  // '4' opens the defaults, four entries each end with Enter, and '9' leaves the menu. The first
  // entry lands in inputDir and the last in playerName.
  scriptPushKeys("4in\rout\red\rpl\r9");
  mainMenu();
  EXPECT_EQ(scriptStdout(), "");
  EXPECT_STREQ(config.inputDir, "in");
  EXPECT_STREQ(config.playerName, "pl");
  EXPECT_EQ(dir.read("tonix.cfg").size(), 640u);
}

TEST_F(MenuTest, StartUp) {
  // Zeroed so that the track name found below can only have come from startUp.
  std::memset(&rolHeader, 0, sizeof rolHeader);
  ASSERT_EQ(startUp(), 0);
  EXPECT_EQ(dir.read("tonix.cfg"), std::string(640, '\0'));
  EXPECT_STREQ(rolHeader.tempoTrackName, "Tempo");  // on the first run as on every other
  EXPECT_EQ(screenTextUtf8(), std::string(25, '\n'));
  EXPECT_EQ(consoleScreen().attr, 0x0F);
  EXPECT_EQ(scriptKeyReads(), 0);

  // These six bytes are far fewer than the 640 of a full file, yet startUp accepts them and takes
  // the directory from them.
  dir.put("tonix.cfg", std::string("C:\\IN\0", 6));
  std::memset(&rolHeader, 0, sizeof rolHeader);
  ASSERT_EQ(startUp(), 0);
  EXPECT_STREQ(config.inputDir, "C:\\IN");
  EXPECT_STREQ(rolHeader.tempoTrackName, "Tempo");
}

TEST_F(MenuTest, StartUpWhereTheFileCannotBeCreated) {
  // This removes a directory only when it is empty, so it has to come before anything is written
  // there.
  std::filesystem::remove(dir.root());  // nothing can be created in a directory that is gone
  EXPECT_EQ(startUp(), 255);
  EXPECT_EQ(screenRowTrimmed(1), "Cannot create configuration file");
  // The colors are set before the configuration is loaded, so even this early message appears
  // white on black.
  EXPECT_EQ(consoleScreen().cells[0][0].attr, 0x0F);
  // Puts the directory back before the fixture is torn down.
  std::filesystem::create_directory(dir.root());
}
