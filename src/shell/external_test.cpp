// "Edit file", "Play song" and "Shell to DOS" on the script backend, with real child programs.
#include "shell/external.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pipeline/build_song.h"
#include "host/console.h"
#include "host/script_backend.h"
#include "shell/config.h"
#include "tests/support/temp_tree.h"

namespace {

// Differs from the empty text, which argument() gives for a child that ran without arguments.
const std::string NO_FILE = "(not started)";

// PATH and SHELL belong to the whole test process and decide which programs are found, so they are
// kept before a test and put back after it. Tests that loop over cases call fresh() for each case,
// because the record, the screen and the child's file would otherwise carry over.
class ExternalTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The values are copied into strings at once, since a later setenv or unsetenv may invalidate
    // what getenv returned.
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    const char* shell = std::getenv("SHELL");
    oldShell = shell ? shell : "";
    unsetenv("SHELL");  // the command interpreter is sh unless a case names the user's own
    fresh();
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    if (!oldShell.empty()) setenv("SHELL", oldShell.c_str(), 1);
  }

  // A new case: empty settings, no record of an earlier child, a full screen.
  void fresh() {
    scriptBackendInstall();
    std::memset(&config, 0, sizeof config);
    // Without this, the arguments of an earlier child would hide that the present case started
    // none.
    std::remove((tree.root() + "/args").c_str());
    // Every line on the screen before the command: what the command clears must be seen to go.
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      conGotoXY(1, row);
      conWrite("old screen");
    }
    // The script writes one line for each argument to a file at an absolute path, so a surplus
    // argument would show up as a second line.
    recorder = tree.script("bin/record", "printf '%s\\n' \"$@\" > " + tree.root() + "/args\nexit 3\n");
  }

  // A text that does not fit ends the function at the assertion, before strcpy could run past the
  // field. ASSERT_LT returns from the function without a value, so this must stay void.
  static void set(char* field, const std::string& text) {
    ASSERT_LT(text.size(), size_t(CONFIG_FIELD_BYTES));
    std::strcpy(field, text.c_str());
  }
  // The one argument the recording child got, or NO_FILE when none ran.
  std::string argument() {
    if (!tree.exists("args")) return NO_FILE;
    std::string text = tree.read("args");
    // Removes the one line end the script adds and leaves any others in place for the comparison.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  TempTree tree;
  std::string recorder;
  std::string oldPath;
  std::string oldShell;
};

// Two spellings are checked: sourcePath keeps the DOS form, while the child gets slashes and the
// names found on disk. "SONGS\waltz.txt" thus reaches the editor as "songs/WALTZ.TXT". A name with
// a backslash ignores the input directory and leaves it without an added one.
TEST_F(ExternalTest, EditHandsTheEditorTheSourcePathInHostSpelling) {
  struct Case {
    const char* inputDir;
    const char* sourceName;
    const char* onDisk;  // created before the edit, or null
    const char* dosPath;
    const char* argument;
    const char* inputDirAfter;
  } cases[] = {
      {"SONGS", "waltz.txt", "songs/WALTZ.TXT", "SONGS\\waltz.txt", "songs/WALTZ.TXT", "SONGS\\"},
      {".", "NEW.TXT", nullptr, ".\\NEW.TXT", "./NEW.TXT", ".\\"},
      {"", "song.txt", nullptr, "song.txt", "song.txt", ""},
      {"SONGS", "..\\up.txt", nullptr, "..\\up.txt", "../up.txt", "SONGS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosPath);
    fresh();
    if (c.onDisk) tree.put(c.onDisk, "");
    set(config.editorName, recorder);
    set(config.inputDir, c.inputDir);
    set(config.sourceName, c.sourceName);
    EXPECT_EQ(editSource(), 0);  // the editor's own status 3 is no failure
    EXPECT_STREQ(sourcePath, c.dosPath);
    EXPECT_EQ(argument(), c.argument);
    EXPECT_STREQ(config.inputDir, c.inputDirAfter);
    // The recorder prints nothing on the terminal, so a blank screen means that editSource cleared
    // the old lines before starting it.
    EXPECT_EQ(screenTextUtf8(), std::string(SCREEN_ROWS, '\n'));
    EXPECT_EQ(scriptSuspendCount(), 1);
    EXPECT_EQ(scriptKeyReads(), 0);
  }
}

// The play name ends at the first dot of the whole source name: "MY.SONG.TXT" gives "MY.rol", and
// "..\SONGS\WALTZ.TXT" gives just ".rol", which has no backslash left and is joined to the output
// directory. The shown name is padded to 15 characters, so the 8 of "SONG.rol" get 7 blanks, while
// a longer name is not cut.
TEST_F(ExternalTest, PlayNamesTheFileTheBuildWritesAndHandsThePlayerItsPath) {
  // The longest texts the fields allow: the name with its ".rol" and NUL takes 132 bytes, the
  // joined path 126 + 1 + 131 + 1 = 259 of its 260.
  const std::string longName(127, 'N');
  const std::string longDir(126, 'D');
  struct Case {
    std::string sourceName;
    std::string outputDir;
    const char* onDisk;
    std::string playingLine;
    std::string argument;
    std::string outputDirAfter;
  } cases[] = {
      {"SONG.TXT", ".", nullptr, "Playing        SONG.rol", "./SONG.rol", ".\\"},
      {"SONG", ".", "SONG.ROL", "Playing        SONG.rol", "./SONG.ROL", ".\\"},
      {"MY.SONG.TXT", "OUT", "out/my.rol", "Playing          MY.rol", "out/my.rol", "OUT\\"},
      {"C:\\SONGS\\WALTZ.TXT", "OUT", nullptr, "Playing C:\\SONGS\\WALTZ.rol", "C:/SONGS/WALTZ.rol", "OUT"},
      {"..\\SONGS\\WALTZ.TXT", "MUSIC", nullptr, "Playing            .rol", "MUSIC/.rol", "MUSIC\\"},
      {"", "", nullptr, "", "", ""},  // the long case below
  };
  // Nothing is cut: a 127-character name without a dot behind a 126-character directory.
  cases[5] = {longName, longDir, nullptr, ("Playing " + longName + ".rol").substr(0, 80),
              longDir + "/" + longName + ".rol", longDir + "\\"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceName);
    fresh();
    if (c.onDisk) tree.put(c.onDisk, "");
    set(config.playerName, recorder);
    set(config.outputDir, c.outputDir);
    set(config.sourceName, c.sourceName);
    EXPECT_EQ(playSong(), 0);
    EXPECT_EQ(screenRowTrimmed(1), c.playingLine);
    EXPECT_EQ(argument(), c.argument);
    EXPECT_EQ(std::string(config.outputDir), c.outputDirAfter);
    EXPECT_EQ(scriptSuspendCount(), 1);
  }
}

// The recorder leaves the cursor alone, so its position afterwards is where a player's own output
// would begin.
TEST_F(ExternalTest, ThePlayersOutputStartsOnRowTwo) {
  set(config.playerName, recorder);
  set(config.outputDir, ".");
  set(config.sourceName, "SONG.TXT");
  EXPECT_EQ(playSong(), 0);
  EXPECT_EQ(conWhereX(), 1);
  EXPECT_EQ(conWhereY(), 2);
  for (int row = 2; row <= SCREEN_ROWS; ++row) EXPECT_EQ(screenRowTrimmed(row), "") << row;
}

// The table holds pointers to the fields of the global record, not their contents, so they stay
// usable after fresh() has zeroed it. An empty answer ends the command before a child starts; a
// name is stored and used at once.
TEST_F(ExternalTest, WithNoSourceNameTheSetFileNameScreenComesFirst) {
  struct Case {
    const char* what;
    int (*command)();
    char* programField;
    const char* keys;
    int result;
    std::string argument;
  } cases[] = {
      {"edit, Enter", editSource, config.editorName, "\r", -1, NO_FILE},
      {"play, Enter", playSong, config.playerName, "\r", -1, NO_FILE},
      {"edit, a name", editSource, config.editorName, "TUNE.TXT\r", 0, "./TUNE.TXT"},
      {"play, a name", playSong, config.playerName, "TUNE.TXT\r", 0, "./TUNE.rol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    set(c.programField, recorder);
    set(config.inputDir, ".");
    set(config.outputDir, ".");
    scriptPushKeys(c.keys);
    EXPECT_EQ(c.command(), c.result);
    EXPECT_EQ(argument(), c.argument);
    EXPECT_EQ(scriptSuspendCount(), c.result == 0 ? 1 : 0);
    if (c.result != 0) {
      // The command returns before its own clearing of the screen, so the question is still there.
      EXPECT_EQ(screenRowTrimmed(10), "Enter new name of source file [RETURN for no change]");
    }
    EXPECT_EQ(scriptKeysLeft(), 0);
    EXPECT_FALSE(scriptKeysExhausted());
  }
}

// PATH is the one directory with this sh in it, and SetUp has removed SHELL. The script reports
// its argument count and its name, so "0|" stands for a start without arguments.
TEST_F(ExternalTest, ShellToDosStartsShWithItsNameAloneAfterTheTwoLines) {
  tree.script("path/sh", "printf '%s|%s\\n' \"$#\" \"$0\" > " + tree.root() + "/args\n");
  setenv("PATH", (tree.root() + "/path").c_str(), 1);
  shellToDos();
  EXPECT_EQ(argument(), "0|" + tree.root() + "/path/sh");
  // The two lines go to standard output and not through the console, so they are looked for there
  // while the screen stays blank.
  EXPECT_EQ(scriptStdout(), "Shelled to DOS\nType \"EXIT\" <RETURN> to return to Scorix\n");
  EXPECT_EQ(screenTextUtf8(), std::string(SCREEN_ROWS, '\n'));
  EXPECT_EQ(scriptSuspendCount(), 1);
  EXPECT_EQ(scriptKeyReads(), 0);
}

TEST_F(ExternalTest, ShellToDosStartsTheUsersShellWithEXITGivenThroughItsStartUpFile) {
  // The shell writes its name, its arguments and the start-up file $ENV names.
  tree.script("bin/myshell", "{ printf '%s|' \"$0\" \"$@\"; cat \"$ENV\"; } > " + tree.root() + "/args\n");
  setenv("SHELL", (tree.root() + "/bin/myshell").c_str(), 1);
  // The blank in the name shows that the start-up file quotes the path when it reads in the user's
  // own file before defining the alias.
  setenv("ENV", "/home/me/my env", 1);
  shellToDos();
  EXPECT_EQ(argument(), tree.root() + "/bin/myshell|. '/home/me/my env'\nalias EXIT=exit");
  EXPECT_STREQ(std::getenv("ENV"), "/home/me/my env");  // ours only for the child
  // TearDown restores PATH and SHELL but not this variable.
  unsetenv("ENV");
  EXPECT_EQ(scriptStdout(), "Shelled to DOS\nType \"EXIT\" <RETURN> to return to Scorix\n");
}

// A command that cannot start its program must clear the screen, say why and wait for a key. The
// case without a shell has no text for row 10, because its message goes to standard output. The
// lambda gives shellToDos the int result the table needs.
TEST_F(ExternalTest, EveryFailureShowsItsMessageAndPauses) {
  const std::string shellLines = "Shelled to DOS\nType \"EXIT\" <RETURN> to return to Scorix\n";
  struct Case {
    const char* what;
    int (*command)();
    const char* editor;
    const char* player;
    int result;
    const char* row10;  // from column 20
    std::string stdoutText;
  } cases[] = {
      {"no editor", editSource, "", "", -1, "No default editor is defined", ""},
      {"no player", playSong, "", "", -1, "No default player is defined", ""},
      {"editor not found", editSource, "no-such-editor", "", -2,
       "Could not execute edit - please check defaults", ""},
      {"player not found", playSong, "", "C:\\NO\\PLAYER", -2,
       "Could not execute player - please check defaults", ""},
      {"editor will not execute", editSource, "bin/garbage", "", -2,
       "Could not execute edit - please check defaults", ""},
      {"no shell", [] { shellToDos(); return 0; }, "", "", 0, nullptr,
       shellLines + "Cannot shell to DOS.  Reason unknown.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    tree.put("bin/garbage", "no program\n", true);
    // Nothing is put into this directory, so neither the missing editor nor sh can be found by
    // name.
    setenv("PATH", (tree.root() + "/empty").c_str(), 1);
    set(config.editorName, c.editor);
    set(config.playerName, c.player);
    set(config.sourceName, "SONG.TXT");
    set(config.inputDir, ".");
    set(config.outputDir, ".");
    scriptPushKey('x');
    EXPECT_EQ(c.command(), c.result);
    // All rows are compared, so a leftover "old screen" line fails the case as surely as a wrong
    // message. The message starts at column 20, hence the 19 blanks.
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      std::string expected = row == 23 ? "Press any key to continue.." : "";
      if (row == 10 && c.row10) expected = std::string(19, ' ') + c.row10;
      EXPECT_EQ(screenRowTrimmed(row), expected) << "row " << row;
    }
    EXPECT_EQ(scriptStdout(), c.stdoutText);
    EXPECT_EQ(scriptKeysLeft(), 0);
    EXPECT_FALSE(scriptKeysExhausted());
    EXPECT_EQ(argument(), NO_FILE);
  }
}

}  // namespace
