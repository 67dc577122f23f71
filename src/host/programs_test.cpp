// Finding and running child programs: real files in a temporary tree, real child processes.
#include "host/programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/script_backend.h"
#include "tests/support/temp_tree.h"

namespace {

// Runs findProgram, runProgram and hostProgramFolder against real files and real child processes.
// The ProgramsTest cases fill a TempTree with small shell scripts or empty files, make the call,
// and judge it by the returned status, by the files the child left behind and by signal counters.
// SetUp installs the script backend, so handing over the terminal only raises scriptSuspendCount,
// which shows how far a failed start got. Signal actions belong to the whole process, so the tests
// that change them set them again before they end.
class ProgramsTest : public ::testing::Test {
protected:
  void SetUp() override { scriptBackendInstall(); }
  std::string put(const std::string& relative, const std::string& text, bool executable = true) {
    return tree.put(relative, text, executable);
  }
  std::string read(const std::string& relative) { return tree.read(relative); }

  TempTree tree;
  // Initialised by a call on tree, so it must stay declared after it: members are initialised in
  // declaration order.
  const std::string& root = tree.root();
};

TEST_F(ProgramsTest, FindsBareNamesOnThePathOnlyAndDirectoryPartsWhereTheyPoint) {
  put("bin1/ed", "");
  put("bin1/both", "");
  // Not executable, so the search has to pass over it and go on to the copy in bin2.
  put("bin1/plain", "", false);
  put("bin2/ONLY.EXE", "");
  put("bin2/both", "");
  put("bin2/plain", "");
  // A trap for the extension rule: "notes.txt" already has an extension, so ".EXE" must not be
  // added and the lookup fails.
  put("bin2/notes.txt.EXE", "");
  put("tools/tool", "");
  put("work/local", "");
  tree.enter("work");
  // The empty entry is no licence to search the current directory.
  std::string searchPath = root + "/bin1::" + root + "/bin2";

  struct Case {
    const char* name;
    std::string found;  // empty: not found
  } cases[] = {
      {"ed", root + "/bin1/ed"},
      {"only", root + "/bin2/ONLY.EXE"},
      {"both", root + "/bin1/both"},
      {"plain", root + "/bin2/plain"},
      {"notes.txt", ""},
      {"..\\tools\\tool", "../tools/tool"},
      {".\\local", "./local"},
      {"local", ""},
      {"missing", ""},
      {"..\\tools", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty, so the rows that expect no match also check that findProgram leaves no
    // half-built path behind.
    char found[4096] = "";
    EXPECT_EQ(findProgram(c.name, searchPath.c_str(), found, sizeof found), c.found.empty() ? 0 : 1);
    EXPECT_EQ(std::string(found), c.found);
  }
}

TEST_F(ProgramsTest, HandsTheArgumentsOverVerbatimWithNoShellBetween) {
  // Brackets and one line per argument make every mistake visible: an empty argument shows as [],
  // a split one as extra lines.
  std::string recorder = put("rec", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " + root +
                                        "/args\nexit 3\n");
  // A shell in between would split the first string, run its touch and expand the star. "rec" is
  // args[0] and so is not part of "$@".
  const char* args[] = {"rec", "a b; $(touch pwned)", "*", "", nullptr};
  EXPECT_EQ(runProgram(recorder.c_str(), args), 3);
  EXPECT_EQ(read("args"), "[a b; $(touch pwned)]\n[*]\n[]\n");
  EXPECT_FALSE(tree.exists("pwned"));
  EXPECT_EQ(scriptSuspendCount(), 1);

  // With -c and no operand after the script, sh reports its own args[0] as $0. The file therefore
  // shows that the configured name arrived although the program run was sh.
  std::string script = "printf %s \"$0\" > " + root + "/zero";
  const char* named[] = {"as-configured", "-c", script.c_str(), nullptr};
  EXPECT_EQ(runProgram(COMMAND_INTERPRETER, named), 0);
  EXPECT_EQ(read("zero"), "as-configured");
}

TEST_F(ProgramsTest, TellsAFailureToStartApartFromAChildThatFailed) {
  put("garbage", "this is no program\n");  // executable, yet the kernel cannot run it
  mkdir((root + "/dir").c_str(), 0755);
  struct Case {
    const char* what;
    std::string program;
    int status;
    // 1 once the terminal was handed over, even if exec then fails; 0 when the program was turned
    // down before that.
    int suspends;
  } cases[] = {
      {"exit 0", put("ok", "#!/bin/sh\nexit 0\n"), 0, 1},
      {"exit 3", put("three", "#!/bin/sh\nexit 3\n"), 3, 1},
      {"exit 127 is the child's own", put("e127", "#!/bin/sh\nexit 127\n"), 127, 1},
      {"ended by a signal", put("term", "#!/bin/sh\nkill -TERM $$\nexit 0\n"), 128 + SIGTERM, 1},
      {"exec fails", root + "/garbage", PROGRAM_NOT_STARTED, 1},
      {"not executable", put("text", "#!/bin/sh\nexit 0\n", false), PROGRAM_NOT_STARTED, 0},
      {"a directory", root + "/dir", PROGRAM_NOT_STARTED, 0},
      {"missing", root + "/missing", PROGRAM_NOT_STARTED, 0},
      {"missing on the PATH", "no-such-program-anywhere", PROGRAM_NOT_STARTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the suspend count back to 0 for each row; without it the second row would already read
    // 2.
    scriptBackendInstall();
    const char* args[] = {c.program.c_str(), nullptr};
    EXPECT_EQ(runProgram(c.program.c_str(), args), c.status);
    EXPECT_EQ(scriptSuspendCount(), c.suspends);
  }
}

volatile sig_atomic_t interrupts = 0;
void countInterrupt(int) { interrupts = interrupts + 1; }

TEST_F(ProgramsTest, IgnoresCtrlCWhileTheChildRunsAndGivesTheChildTheDefaults) {
  struct sigaction counting {}, ignore {}, before {}, after {};
  counting.sa_handler = countInterrupt;
  sigemptyset(&counting.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &counting, &before);
  // An ignored signal stays ignored across exec, while a caught one falls back to its default.
  // SIGTERM is ignored here so that the second child can die of it only if runProgram restored the
  // default.
  sigaction(SIGTERM, &ignore, nullptr);
  interrupts = 0;

  // The terminal's Ctrl+C reaches the whole process group: us and the child.
  std::string child = put("ctrlc", "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\nkill -INT $$\nexit 0\n");
  const char* args[] = {"ctrlc", nullptr};
  // The script signals its parent first and itself last. Its own SIGINT must end it before "exit
  // 0", which gives 128 + 2 = 130.
  EXPECT_EQ(runProgram(child.c_str(), args), 128 + SIGINT);
  std::string term = put("term", "#!/bin/sh\nkill -TERM $$\nexit 0\n");
  const char* termArgs[] = {"term", nullptr};
  EXPECT_EQ(runProgram(term.c_str(), termArgs), 128 + SIGTERM);

  EXPECT_EQ(interrupts, 0);
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, countInterrupt);
  // raise returns only after the handler has run, so the count can be checked at once. It shows
  // that the handler is not just listed again but works.
  raise(SIGINT);
  EXPECT_EQ(interrupts, 1);
  sigaction(SIGINT, &before, nullptr);
  signal(SIGTERM, SIG_DFL);
}

volatile sig_atomic_t userSignals = 0;
void countUserSignal(int) { userSignals = userSignals + 1; }

TEST_F(ProgramsTest, WaitsOnThroughASignalThatInterruptsTheWait) {
  struct sigaction counting {}, before {};
  counting.sa_handler = countUserSignal;  // no SA_RESTART: the wait is interrupted
  sigemptyset(&counting.sa_mask);
  sigaction(SIGUSR1, &counting, &before);
  userSignals = 0;
  // The signal goes out before the file is written, so a runProgram that gave up on the
  // interrupted wait would miss both status 4 and "done".
  std::string child = put("usr1", "#!/bin/sh\nkill -USR1 $PPID\necho done > " + root + "/done\nexit 4\n");
  const char* args[] = {"usr1", nullptr};
  EXPECT_EQ(runProgram(child.c_str(), args), 4);
  EXPECT_EQ(userSignals, 1);
  EXPECT_EQ(read("done"), "done\n");
  sigaction(SIGUSR1, &before, nullptr);
}

TEST(ProgramFolder, IsTheFolderThisProgramStandsIn) {
  char folder[4096];
  ASSERT_EQ(hostProgramFolder(folder, sizeof folder), 1);
  struct stat st;
  // Ties the test to the name of its own executable: the folder is right if scorix_tests is found
  // in it.
  EXPECT_EQ(stat((std::string(folder) + "/scorix_tests").c_str(), &st), 0) << folder;
  EXPECT_NE(folder[std::strlen(folder) - 1], '/');
  // A folder that does not fit is no folder, never a cut one.
  EXPECT_EQ(hostProgramFolder(folder, std::strlen(folder) + 1), 0);
}

}  // namespace
