// tonix.cfg, the "Change defaults" and "Set file name" screens, and joinPath.
#include "shell/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/script_backend.h"
#include "tests/support/temp_tree.h"

namespace {

// A field as it lies in the file: the text, its NUL, then zero bytes up to 128.
std::string field(const std::string& text) {
  // The text may hold NULs of its own, so a caller can describe leftover bytes behind the
  // terminator. A text of 128 characters or more would come out without a closing NUL.
  std::string bytes = text;
  bytes.resize(CONFIG_FIELD_BYTES, '\0');
  return bytes;
}

// The order is that of the members of ConfigRecord, and five fields of 128 bytes give the 640 of
// the file. Exchanging two members there breaks the comparisons made with this.
std::string record(const std::string& in, const std::string& out, const std::string& editor,
                   const std::string& source, const std::string& player) {
  return field(in) + field(out) + field(editor) + field(source) + field(player);
}

// Row 1..25 of a screen text as screenTextUtf8 gives it.
std::string rowOf(const std::string& screen, int row) {
  // Steps over row - 1 line ends. In "a\n\nb\n" row 3 starts at 0, then 2, then 3, and yields "b".
  // The row must exist in the text: a failed find gives npos, and adding 1 wraps back to 0.
  size_t start = 0;
  for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}

// The names in the tree's top directory, sorted, joined by blanks.
std::string listing(const TempTree& tree) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted before they are compared as one
  // text.
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// Takes the whole record, including what lies behind the NULs, which a string comparison of single
// fields would not notice.
std::string recordBytes() { return std::string(reinterpret_cast<const char*>(&config), sizeof config); }

// The record is a global that outlives a test, so SetUp zeroes it along with installing a new
// script backend. The code under test opens tonix.cfg by its bare name, and the tests look for it
// in dir.
class ConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    scriptBackendInstall();
    std::memset(&config, 0, sizeof config);
  }
  // Armed open and write failures are cancelled here so that none reaches the next test. The two
  // checks then hold for all tests of the fixture: no test asked for more keys than it pushed, and
  // no path, failing ones included, left a file open.
  void TearDown() override {
    hostFailOpenAt(0);
    hostFailWriteAt(0);
    EXPECT_FALSE(scriptKeysExhausted());
    EXPECT_EQ(hostOpenFileCount(), 0);
  }
  TempTree dir;
};

}  // namespace

// With no file present loadConfig writes the zeroed record. A directory that is empty, not ".",
// shows as a blank row 3, because shownValue turns just "." into "Current".
TEST_F(ConfigTest, FirstRunCreatesTheFileAndTheScreenShowsItEmpty) {
  ASSERT_EQ(loadConfig(), 0);
  EXPECT_EQ(dir.read("tonix.cfg"), std::string(640, '\0'));
  EXPECT_EQ(listing(dir), "tonix.cfg");

  scriptRecordScreens(true);
  scriptPushKeys("\r\r\r\r");
  EXPECT_EQ(changeDefaults(), 0);
  // Step by step, row 3 shows the current value: nothing for the directories, Undefined for programs.
  const char* shown[] = {"", "", "Undefined", "Undefined"};
  // An empty entry takes a single key, so here the number of the key read equals the number of the
  // step.
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(rowOf(scriptScreenAtRead(step), 3), shown[step - 1]);
  }
  // The four Enters turned the empty directories into "." and left the programs empty.
  EXPECT_EQ(dir.read("tonix.cfg"), record(".", ".", "", "", ""));
}

TEST_F(ConfigTest, ChangeDefaultsScreenAfterEachStep) {
  dir.put("tonix.cfg", record(".", "C:\\SONGS\\ROL", "emacs", "SONG.TXT", ""));
  ASSERT_EQ(loadConfig(), 0);
  scriptRecordScreens(true);
  // The entries take 6, 1, 3 and 7 keys, so the four steps wait for their first key at reads 1, 7,
  // 8 and 11. The loop below counts up to these numbers.
  scriptPushKeys("music\r\rvi\radplay\r");
  EXPECT_EQ(changeDefaults(), 0);
  const char* labels =
      "Default directory for input  file\n"
      "\n"
      "Default directory for output file\n"
      "\n"
      "Default editor name\n"
      "\n"
      "Default player\n";
  // The screen as each step waits for its first key; earlier entries stay on the screen.
  const std::string expected[] = {
      std::string("Input directory is\n\nCurrent\n\n\n\n") + labels,
      std::string("Output directory is\n\nC:\\SONGS\\ROL\n\n\n\n") +
          "Default directory for input  file\nmusic\nDefault directory for output file\n\n"
          "Default editor name\n\nDefault player\n",
      std::string("Current default editor is\n\nemacs\n\n\n\n") +
          "Default directory for input  file\nmusic\nDefault directory for output file\n\n"
          "Default editor name\n\nDefault player\n",
      std::string("Current player is\n\nUndefined\n\n\n\n") +
          "Default directory for input  file\nmusic\nDefault directory for output file\n\n"
          "Default editor name\nvi\nDefault player\n",
  };
  int read = 1;
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step + 1);
    // The expected text covers rows 1 to 13, down to the label "Default player". The other 12 of
    // the 25 rows must be blank, which the next check covers.
    EXPECT_EQ(scriptScreenAtRead(read).substr(0, expected[step].size()), expected[step]);
    EXPECT_EQ(scriptScreenAtRead(read).substr(expected[step].size()), std::string(12, '\n'));
    read += step == 0 ? 6 : step == 1 ? 1 : 3;  // the keys each entry takes
  }
  // All 640 bytes from memory: a shorter text keeps the old tail behind its NUL, as on DOS.
  EXPECT_EQ(dir.read("tonix.cfg"), record("music", std::string(".\0\\SONGS\\ROL", 12),
                                          std::string("vi\0cs", 5), "SONG.TXT", "adplay"));
  // The tails come from setField, which copies the text and one NUL: "vi" over "emacs" leaves
  // "vi", NUL, "cs". File and memory must agree on these bytes too, since the record is written as
  // it lies.
  EXPECT_EQ(dir.read("tonix.cfg"), recordBytes());
}

// Enter means two things in changeDefaults: a directory becomes ".", while a program becomes empty
// and so counts as undefined.
TEST_F(ConfigTest, EmptyEntriesStoreTheCurrentDirectoryAndRemovePrograms) {
  dir.put("tonix.cfg", record("IN", "OUT", "vi", "", "adplay"));
  ASSERT_EQ(loadConfig(), 0);
  scriptPushKeys("\r\r\r\r");
  EXPECT_EQ(changeDefaults(), 0);
  EXPECT_STREQ(config.inputDir, ".");
  EXPECT_STREQ(config.outputDir, ".");
  EXPECT_STREQ(config.editorName, "");
  EXPECT_STREQ(config.playerName, "");
  // The old letters behind the new NUL remain: "OUT" becomes ".", NUL, "T", and "adplay" becomes
  // NUL, "dplay". These texts need an explicit length, because a plain literal would end at its
  // first NUL.
  EXPECT_EQ(dir.read("tonix.cfg"), record(".", std::string(".\0T", 3), std::string("\0i", 2), "",
                                          std::string("\0dplay", 6)));
}

// joinPath appends the backslash to the field itself, so "." becomes ".\" in the configuration.
// That no longer equals ".", and the screen shows the value as it is instead of "Current".
TEST_F(ConfigTest, ADirectoryUsedByJoinPathShowsItsBackslash) {
  std::strcpy(config.inputDir, ".");
  char path[256];
  EXPECT_STREQ(joinPath(config.inputDir, "SONG.TXT", path, sizeof path), ".\\SONG.TXT");
  scriptRecordScreens(true);
  scriptPushKeys("\r\r\r\r");
  changeDefaults();
  // Row 3 is cleared at the start of a step, not at its end, so after the last entry it still
  // shows what the player step put there.
  EXPECT_EQ(screenRowTrimmed(3), "Undefined");
  EXPECT_EQ(rowOf(scriptScreenAtRead(1), 3), ".\\");
}

// loadConfig stops at the end of the file or after 640 bytes, then cuts each field. A cut writes
// one NUL and leaves the byte behind it: 128 times 'x' becomes 126 of them, NUL, 'x'. Directories
// are cut at 126 to leave room for the backslash, the other fields at 127. An empty file counts as
// present and gives an empty record.
TEST_F(ConfigTest, ShortLongAndUnterminatedFiles) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // the record after loading
  } cases[] = {
      {"200 bytes: the output directory is cut where the file ends",
       field("C:\\MUSIC") + std::string(72, 'A'),
       record("C:\\MUSIC", std::string(72, 'A'), "", "", "")},
      {"bytes past 640 are not read", record("a", "b", "c", "d", "e") + "trailing",
       record("a", "b", "c", "d", "e")},
      {"no NUL in a field: cut to 127", std::string(128, 'x') + std::string(128, 'y') +
                                            std::string(384, 'z'),
       std::string(126, 'x') + '\0' + 'x' + std::string(126, 'y') + '\0' + 'y' +
           field(std::string(127, 'z')) + field(std::string(127, 'z')) + field(std::string(127, 'z'))},
      {"a directory of 127 characters is cut to 126", field(std::string(127, 'D')) + field("out"),
       field(std::string(126, 'D')) + field("out") + field("") + field("") + field("")},
      {"empty file", "", record("", "", "", "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.put("tonix.cfg", c.file);
    std::memset(&config, 0x55, sizeof config);  // loading starts from an empty record
    EXPECT_EQ(loadConfig(), 0);
    EXPECT_EQ(recordBytes(), c.expected);
    EXPECT_EQ(dir.read("tonix.cfg"), c.file);  // reading never writes
  }
}

// Saving must reuse the name found on disk. A second file in lower case would show up in the
// listing.
TEST_F(ConfigTest, TheFileIsFoundWhateverItsCase) {
  dir.put("TONIX.CFG", record("UPPER", "", "", "", ""));
  EXPECT_EQ(loadConfig(), 0);
  EXPECT_STREQ(config.inputDir, "UPPER");
  EXPECT_EQ(saveConfig(), 0);
  EXPECT_EQ(listing(dir), "TONIX.CFG");
}

// Both failures end in conWrite at the cursor, without clearing the screen, so the message is
// expected in row 1 of a newly installed one.
TEST_F(ConfigTest, StartUpFailuresEndWith255) {
  struct Case {
    const char* name;
    bool removeDirectory;
    long failWrite;
    const char* message;
  } cases[] = {
      {"the directory is gone", true, 0, "Cannot create configuration file"},
      {"the write comes up short", false, 1, "Could not write configuration file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree scratch;
    if (c.removeDirectory) std::filesystem::remove(scratch.root());
    scriptBackendInstall();
    // The number says which write fails: 1 is the first, 0 is none.
    hostFailWriteAt(c.failWrite);
    EXPECT_EQ(loadConfig(), 255);
    EXPECT_EQ(screenRowTrimmed(1), c.message);
    EXPECT_EQ(scriptKeyReads(), 0);  // no pause
    if (c.removeDirectory) {
      // The directory is put back before scratch goes out of scope at the end of the pass.
      std::filesystem::create_directory(scratch.root());
    } else {
      EXPECT_EQ(listing(scratch), "");  // nothing half-written is left
    }
  }
}

// The file opened for writing takes the place of the old one when it is closed whole, so a failed
// open or a short write must leave the old 640 bytes and no second file.
TEST_F(ConfigTest, SaveFailuresKeepTheOldFile) {
  struct Case {
    const char* name;
    long failOpen, failWrite;
    int result;
    const char* message;
  } cases[] = {
      {"open fails", 1, 0, -1, "Error opening \"TONIX.CFG\""},
      {"write comes up short", 0, 1, -2, "Error writing \"TONIX.CFG\""},
  };
  const std::string old = record("old", "old", "old", "old", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.put("tonix.cfg", old);
    std::strcpy(config.inputDir, "new");
    hostFailOpenAt(c.failOpen);
    hostFailWriteAt(c.failWrite);
    // failSave waits for a key after its message. This one answers it, and the count of keys left
    // below shows that the wait took place.
    scriptPushKey('x');
    EXPECT_EQ(saveConfig(), c.result);
    // The message is placed at column 33, which is index 32 of the row. The length check after it
    // makes sure that nothing follows the message.
    EXPECT_EQ(screenRow(10).substr(32, std::strlen(c.message)), c.message);
    EXPECT_EQ(screenRowTrimmed(10).size(), 32 + std::strlen(c.message));
    EXPECT_EQ(screenRowTrimmed(23), "Press any key to continue..");
    EXPECT_EQ(scriptKeysLeft(), 0);
    EXPECT_EQ(dir.read("tonix.cfg"), old);
    EXPECT_EQ(listing(dir), "tonix.cfg");
    EXPECT_STREQ(config.inputDir, "new");  // the new value stays in effect
  }
}

TEST_F(ConfigTest, SetFileName) {
  dir.put("tonix.cfg", record(".", ".", "", "OLD.TXT", ""));
  ASSERT_EQ(loadConfig(), 0);
  scriptRecordScreens(true);
  scriptPushKeys("waltz.txt\r");
  EXPECT_EQ(promptSourceName(), 0);
  // The text has rows 1 to 10, with the old name in row 3 and the question in row 10, and 15 blank
  // rows make up the 25.
  EXPECT_EQ(scriptScreenAtRead(1),
            "Current source filename is\n\nOLD.TXT\n\n\n\n\n\n\n"
            "Enter new name of source file [RETURN for no change]\n" +
                std::string(15, '\n'));
  EXPECT_EQ(screenRowTrimmed(12), "waltz.txt");
  // "waltz.txt" is longer than "OLD.TXT", so no old letters remain behind its NUL.
  EXPECT_EQ(dir.read("tonix.cfg"), record(".", ".", "", "waltz.txt", ""));

  // Enter on the empty line changes nothing and writes nothing.
  dir.put("tonix.cfg", "left alone");
  // Any save would replace the ten characters in the file with 640 bytes, so finding them
  // unchanged proves that nothing was written.
  scriptPushKeys("\r");
  EXPECT_EQ(promptSourceName(), -1);
  EXPECT_STREQ(config.sourceName, "waltz.txt");
  EXPECT_EQ(dir.read("tonix.cfg"), "left alone");
  EXPECT_EQ(screenRowTrimmed(3), "waltz.txt");
}

TEST_F(ConfigTest, SetFileNameReportsAFailedSave) {
  // The keys up to Enter are the name, and the 'x' answers the pause after the failed save.
  scriptPushKeys("a.txt\rx");
  hostFailOpenAt(1);
  EXPECT_EQ(promptSourceName(), 0);  // the save's result is not looked at
  EXPECT_STREQ(config.sourceName, "a.txt");
  // Columns 33 to 80 are 48 characters: 25 of message and 23 blanks.
  EXPECT_EQ(screenRow(10).substr(32), "Error opening \"TONIX.CFG\"" + std::string(23, ' '));
}

// The directory gets its backslash just when it is really joined. A name that stands alone leaves
// it as it was, and a drive letter without a backslash, as in "A:SONG.TXT", does not make a name
// stand alone.
TEST(JoinPathTest, Cases) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
    const char* directoryAfter;
  } cases[] = {
      {"C:\\MUSIC", "SONG.TXT", "C:\\MUSIC\\SONG.TXT", "C:\\MUSIC\\"},
      {"C:\\MUSIC\\", "SONG.TXT", "C:\\MUSIC\\SONG.TXT", "C:\\MUSIC\\"},
      {".", "SONG.TXT", ".\\SONG.TXT", ".\\"},
      {"C:\\MUSIC", "..\\SONG.TXT", "..\\SONG.TXT", "C:\\MUSIC"},
      {"C:\\MUSIC", "C:\\X\\SONG.TXT", "C:\\X\\SONG.TXT", "C:\\MUSIC"},
      {"", "SONG.TXT", "SONG.TXT", ""},
      {"", "A\\B.TXT", "A\\B.TXT", ""},
      {"C:\\MUSIC", "A:SONG.TXT", "C:\\MUSIC\\A:SONG.TXT", "C:\\MUSIC\\"},
      {"songs", "sub/a.txt", "songs\\sub/a.txt", "songs\\"},  // inside a name only the backslash separates
      {"songs", "/home/me/tune.txt", "/home/me/tune.txt", "songs"},  // Linux paths of their own
      {"songs", "~/tune.txt", "~/tune.txt", "songs"},
      {"d", "", "d\\", "d\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
    // joinPath may write into the directory and assumes room for 128 bytes, so a literal or a
    // tighter buffer must not be passed.
    char directory[CONFIG_FIELD_BYTES] = {};
    std::strcpy(directory, c.directory);
    char path[256];
    EXPECT_STREQ(joinPath(directory, c.name, path, sizeof path), c.path);
    EXPECT_STREQ(directory, c.directoryAfter);
  }
}

TEST(JoinPathTest, LimitsOfTheBuffers) {
  // A full directory field cannot take the backslash, but the joined path still has it.
  char directory[CONFIG_FIELD_BYTES];
  // 127 characters and the NUL fill the field, so joinPath puts the separator into the output
  // instead.
  std::memset(directory, 'D', 127);
  directory[127] = 0;
  char path[256];
  EXPECT_EQ(std::string(joinPath(directory, "S.TXT", path, sizeof path)),
            std::string(127, 'D') + "\\S.TXT");
  EXPECT_EQ(std::strlen(directory), 127u);
  // The output is cut to its buffer.
  char dir2[CONFIG_FIELD_BYTES] = "C:\\MUSIC";
  char small[8];
  // Seven characters and the NUL fit. The next line takes the other branch, where the name is
  // copied alone, and is cut at seven as well.
  EXPECT_STREQ(joinPath(dir2, "SONG.TXT", small, sizeof small), "C:\\MUSI");
  EXPECT_STREQ(joinPath(dir2, "..\\SONG.TXT", small, sizeof small), "..\\SONG");
}
