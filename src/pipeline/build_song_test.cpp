// buildSong on real files: the failure table, and faults injected at every allocation and write.
#include "pipeline/build_song.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/diagnostics.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/script_backend.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "shell/config.h"
#include "tests/support/rol_check.h"

namespace {

namespace fs = std::filesystem;

// Runs whole builds on real files in a temporary directory and judges them by what a user would
// find: the status, the screen rows, the bells and key reads, the messages passed to the build
// listener and the files left behind. Host faults are armed just before a build and counted from
// there. The failures list is shared by the listener and the tests, so it is emptied before each
// build. Whatever the outcome, a build must return its memory and open files, and a failed one
// must leave an earlier .ROL untouched.
std::vector<std::string> failures;
void recordFailure(const char* message) { failures.push_back(message); }
const BuildListener LISTENER = {.failure = recordFailure};

class BuildTest : public ::testing::Test {
protected:
  fs::path dir;
  long liveBefore = 0;

  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/scorix-build-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    initRolHeader();
    configure("SONG.TXT");
    buildListener = &LISTENER;
    // The baseline for expectReleased, taken before a build has run.
    liveBefore = hostLiveAllocations();
  }
  void TearDown() override {
    // The listener and the armed faults are global state and would otherwise reach into the next
    // test.
    buildListener = nullptr;
    hostFailAllocationAt(0);
    hostFailWriteAt(0);
    fs::remove_all(dir);
  }

  // Clears the whole record first, so nothing of an earlier case's names remains. Input and output
  // share one directory, which lets entries() see the source, the .ROL and any stray temporary
  // together.
  void configure(const char* sourceName) {
    config = ConfigRecord{};
    std::strcpy(config.inputDir, dir.c_str());
    std::strcpy(config.outputDir, dir.c_str());
    std::strcpy(config.sourceName, sourceName);
  }
  void put(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // build finds the complete file. Existing content is replaced.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // A file that does not exist reads as an empty string, so comparing with "earlier" also catches
  // a .ROL that was deleted.
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  size_t entries() const {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) n += entry.is_regular_file();
    return n;
  }
  // One build from a fresh screen, as the menu runs it; every key it reads is answered.
  int16_t build() {
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
    failures.clear();
    return buildSong();
  }
  void expectReleased() {
    EXPECT_EQ(hostLiveAllocations(), liveBefore);
    EXPECT_EQ(hostOpenFileCount(), 0);
    EXPECT_EQ(sourceText, nullptr);
    for (const VoiceTrack& t : voiceTracks) EXPECT_EQ(t.notes, nullptr);
  }
};

// The text of a row from a 1-based column on: column 30 skips 29 characters. A row shorter than
// that makes substr throw, which fails the test.
std::string at(int col, int row) { return screenRowTrimmed(row).substr(size_t(col - 1)); }

TEST_F(BuildTest, FailureTable) {
  struct Case {
    const char* what;
    const char* sourceName;
    long failAllocation;
    int16_t status;
    int col;
    const char* message;
    const char* row1;  // what stands on row 1 at the pause
    int bells;
  };
  // Allocation 1 is the SourceBuffer, and 2 to 12 are the note buffers of voices 0 to 10. Row 1
  // shows how far the build came: the menu's text still stands when the source cannot be opened,
  // the loader's line when loading fails, and nothing once interpretLoadedSong has cleared the
  // screen. The bells match the BELs in the messages shown.
  const Case cases[] = {
      {"source missing", "NOPE.TXT", 0, -1, 30, "Cannot open source file", "MENU", 1},
      {"no SourceBuffer", "SONG.TXT", 1, -2, 33, "Memory allocation error", "Allocating space for text file", 0},
      {"read fails", "/proc/self/mem", 0, -1, 33, "Error reading source file",
       "Allocating space for text file", 0},
      {"first note buffer", "SONG.TXT", 2, -1, 33, "Error allocating space for buffers", "", 1},
      {"last note buffer", "SONG.TXT", 12, -1, 33, "Error allocating space for buffers", "", 1},
  };
  put("SONG.TXT", "Q1 2 3\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.sourceName);
    // With the input directory empty, the absolute path is not joined behind the test's directory.
    // On Linux /proc/self/mem can be opened, but reading at address 0 fails, which gives a read
    // error without an injected fault.
    if (c.sourceName[0] == '/') config.inputDir[0] = 0;
    // Done here and not through build(), because "MENU" must be on the screen after the backend is
    // installed and before the build starts.
    scriptBackendInstall();
    conWrite("MENU");
    scriptSetAutoAnswer(true);
    failures.clear();
    hostFailAllocationAt(c.failAllocation);
    EXPECT_EQ(buildSong(), c.status);
    EXPECT_EQ(at(c.col, 10), c.message);
    EXPECT_EQ(screenRowTrimmed(1), c.row1);
    EXPECT_EQ(screenRowTrimmed(23), "Press any key to continue..");
    EXPECT_EQ(scriptBellCount(), c.bells);
    EXPECT_EQ(scriptKeyReads(), 1);
    // The listener gets the text without its BEL, though the BEL was sent to the screen.
    EXPECT_EQ(failures, std::vector<std::string>{c.message});
    EXPECT_FALSE(songWritten);
    expectReleased();
  }
  EXPECT_EQ(entries(), 1u);
}

TEST_F(BuildTest, EmptySourceHasNoNotes) {
  put("SONG.TXT", "");
  EXPECT_EQ(build(), 0);
  EXPECT_NE(screenRowTrimmed(1).find("No notes to output"), std::string::npos);
  // The text was interpreted without an error, hence status 0, but the success line must not
  // appear when nothing was written.
  EXPECT_EQ(screenRowTrimmed(22), "");
  EXPECT_EQ(screenRowTrimmed(23), "Press any key to continue..");
  EXPECT_EQ(failures, std::vector<std::string>{"No notes to output"});
  EXPECT_FALSE(songWritten);
  EXPECT_EQ(entries(), 1u);
  expectReleased();
}

TEST_F(BuildTest, SourceOverSixtyFourKilobytesIsRead) {
  // The only note stands behind the 65,535th byte.
  put("SONG.TXT", std::string(70000, ' ') + "q1\n");
  EXPECT_EQ(build(), 0);
  ASSERT_TRUE(songWritten);
  std::string rol = read("SONG.ROL");
  // Stops the test before the index below could read past a short file.
  ASSERT_GE(rol.size(), 56u);
  EXPECT_EQ(rol[54], 1);  // voice 0 holds one Q of 1 tick
  expectReleased();
}

TEST_F(BuildTest, SongOutcomes) {
  // Notes of 192 ticks: 201 in one measure, or 200 in two measures of 100.
  std::string longMeasure = "W1' ", longSong = "W1' ";
  // One note is in the string already, so this makes 201: 201 x 192 = 38592 ticks, which as int16
  // wraps to -26944.
  for (int i = 1; i <= 200; ++i) longMeasure += "1 ";
  // The M goes in before the 101st note. Each measure then holds 100 x 192 = 19200 ticks, within
  // range, but the song holds 38400, and 38400 - 65536 = -27136 is the number in the expected
  // message.
  for (int i = 1; i < 200; ++i) longSong += i == 100 ? "M 1 " : "1 ";
  struct Case {
    const char* what;
    std::string song;
    bool written;
    int row;  // where the last message stands
    std::string message;
    size_t failures;
  };
  // The listener's count differs from the written flag on purpose: a text error is shown but not
  // passed to the listener as a failure, a voice of 0 ticks warns and the file is still written,
  // and the overlong song reports all 11 voices, the last on row 11.
  const Case cases[] = {
      {"written", "NQ |4 *Q1 2 3 4\n", true, 22, "No errors detected", 0},
      {"text error", "Q1 2\nQ3 K3\n", false, 23, "Invalid key specified", 0},
      {"measure past 32767", longMeasure, false, 1, "Warning!! Total ticks in voice 1 is 0", 1},
      {"song past 32767", longSong, false, 11, "Warning!! Total ticks in voice 11 is -27136", 11},
      {"a voice of 0 ticks", "V2 1 V1 Q1\n", true, 2, "Warning!! Total ticks in voice 2 is 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("SONG.TXT", c.song);
    put("SONG.ROL", "earlier");
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(songWritten, c.written);
    EXPECT_EQ(screenRowTrimmed(c.row), c.message);
    EXPECT_EQ(screenRowTrimmed(22) == "No errors detected", c.written);
    EXPECT_EQ(failures.size(), c.failures);
    // One pause whatever the outcome: writeInterpretedSong waits for its key, and after a text
    // error buildLoadedSong reads one itself.
    EXPECT_EQ(scriptKeyReads(), 1);
    std::string rol = read("SONG.ROL");
    if (c.written) {
      EXPECT_EQ(checkRolFile(reinterpret_cast<const uint8_t*>(rol.data()), rol.size()), "");
      EXPECT_EQ(screenRowTrimmed(23), "Press any key to continue..");
    } else {
      EXPECT_EQ(rol, "earlier");
    }
    EXPECT_EQ(entries(), 2u);
    expectReleased();
  }
}

// The fault sweeps: a build that succeeds is run again with its Nth allocation failing and with its
// Nth write cut short, for every N it makes. Each must fail with a message, leave nothing allocated
// or open, never say "No errors detected", and leave the earlier .ROL as it was.
class FaultSweep : public BuildTest {
protected:
  const std::string song = "NQ=100 |4 *Q1 2 3 $ M V2 4 5 I6 7 (I1=PIANO2) (V2=0.5) (P1=1.5) =2\n";

  void expectCleanFailure() {
    EXPECT_FALSE(songWritten);
    EXPECT_NE(screenRowTrimmed(22), "No errors detected");
    // At most one message, not exactly one, since an error that stops the interpreter need not
    // reach the listener, as the text error in SongOutcomes shows.
    EXPECT_LE(failures.size(), 1u);
    EXPECT_EQ(read("SONG.ROL"), "earlier");
    EXPECT_EQ(entries(), 2u);  // no temporary left beside it
    expectReleased();
  }
};

TEST_F(FaultSweep, EveryAllocation) {
  put("SONG.TXT", song);
  // The counter is not reset between builds, so the number for one build is a difference.
  long before = hostAllocationCount();
  EXPECT_EQ(build(), 0);
  long allocations = hostAllocationCount() - before;
  ASSERT_TRUE(songWritten);
  // Confirms that the sweep reaches every stage: 12 for the SourceBuffer and note buffers, 1 for
  // the tempo list and 3 lists for each of 11 voices, 46 in all.
  ASSERT_GE(allocations, 12 + 1 + 3 * VOICE_COUNT);
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    // The successful build above replaced the .ROL, so the marker is written again before each
    // round.
    put("SONG.ROL", "earlier");
    hostFailAllocationAt(n);
    // The status tells apart just the early failures: -2 for the SourceBuffer, -1 for a note
    // buffer (n = 2 to 12). Later ones return 0, and songWritten is what shows that they failed.
    EXPECT_EQ(build(), n == 1 ? -2 : n <= 12 ? -1 : 0);
    expectCleanFailure();
  }
}

TEST_F(FaultSweep, EveryWrite) {
  put("SONG.TXT", song);
  // Counts the build's own writes; put() goes through ofstream, not through the host layer.
  long before = hostWriteCount();
  EXPECT_EQ(build(), 0);
  long writes = hostWriteCount() - before;
  ASSERT_TRUE(songWritten);
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    put("SONG.ROL", "earlier");
    hostFailWriteAt(n);
    // Writing comes after interpreting, so a cut write does not change the status.
    EXPECT_EQ(build(), 0);
    expectCleanFailure();
  }
}

}  // namespace
