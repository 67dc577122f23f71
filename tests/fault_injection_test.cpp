// Faults injected into the whole program, from start-up on: every allocation of a build with the
// message it shows, files that cannot be opened or do not reach the disk, a full disk. Each returns its
// status and leaves nothing allocated or open, no half-written file and no "No errors detected".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/build_song.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/script_backend.h"
#include "host/test_hooks.h"
#include "shell/config.h"
#include "shell/menu.h"
#include "tests/support/rol_check.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

enum Fault { NONE, ALLOCATION, WRITE, OPEN, CLOSE };

void arm(Fault fault, long n) {
  hostFailAllocationAt(fault == ALLOCATION ? n : 0);
  hostFailWriteAt(fault == WRITE ? n : 0);
  hostFailOpenAt(fault == OPEN ? n : 0);
  hostFailCloseAt(fault == CLOSE ? n : 0);
}

// What stands from column col of a row to its last character.
std::string textFrom(int col, int row) {
  std::string text = screenRowTrimmed(row);
  return text.size() < size_t(col) ? "" : text.substr(col - 1);
}

// The names in a directory, sorted, joined by blanks.
std::string listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

bool screenShows(const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (screenRow(row).find(text) != std::string::npos) return true;
  return false;
}

std::string configFile(const char* inputDir, const char* outputDir, const char* sourceName) {
  ConfigRecord record{};
  std::strcpy(record.inputDir, inputDir);
  std::strcpy(record.outputDir, outputDir);
  std::strcpy(record.sourceName, sourceName);
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The program's current directory, which holds tonix.cfg, is a scratch directory of each test.
class FaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
  }
  void TearDown() override { arm(NONE, 0); }

  // Runs a step of the program with the fault armed.
  template <typename Step>
  auto withFault(Fault fault, long n, Step step) {
    arm(fault, n);
    auto result = step();
    arm(NONE, 0);
    return result;
  }
  void expectNothingLeft() {
    EXPECT_EQ(hostLiveAllocations(), 0);
    EXPECT_EQ(hostOpenFileCount(), 0);
  }

  TempTree dir;
};

// Voice 1 changes its volume and the tempo, voice 2 its instrument, and voice 3 outgrows its first
// note buffer.
const std::string SONG = "NQ=100 |4\nQ1 2 (V1=0.5) 3 =1.5 4 M\nV2 (I2=FLUTE1) Q5 6 7 8 M\nV3 X" +
                         std::string(2600, '1') + " M\n";
const std::string EARLIER_ROL = "the .ROL of an earlier build";

class BuildFaultTest : public FaultTest {
protected:
  void SetUp() override {
    FaultTest::SetUp();
    dir.put("in/SONG.TXT", SONG);
    dir.put("out/SONG.ROL", EARLIER_ROL);
    dir.put("tonix.cfg", configFile("in", "out", "SONG.TXT"));
  }

  // The program starts, then builds with the fault armed.
  int16_t build(Fault fault, long n) {
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
    EXPECT_EQ(startUp(), 0);
    return withFault(fault, n, buildSong);
  }

  void expectFailedCleanly() {
    expectNothingLeft();
    EXPECT_FALSE(screenShows("No errors detected"));
    EXPECT_EQ(dir.read("out/SONG.ROL"), EARLIER_ROL);
    EXPECT_EQ(listing("out"), "SONG.ROL");  // and no temporary beside it
  }
};

struct Expected {
  int16_t status;
  int col, row;
  std::string message;  // from col to the end of the row; empty: the failure shows none
};

TEST_F(BuildFaultTest, EveryAllocationThatFailsShowsItsMessage) {
  // The allocations of SONG in the order the build makes them, and what the failure of each shows.
  std::vector<Expected> table = {{-2, 33, 10, "Memory allocation error"}};
  for (int v = 0; v < 11; ++v) table.push_back({-1, 33, 10, "Error allocating space for buffers"});
  // A list started after time 0 takes two: its default at 0 and the change.
  const Expected change = {0, 1, 23, "Too many notes"};  // no room for the change: never a blank screen
  const Expected tempo = {0, 1, 23, "Invalid specifier in equate"};
  table.insert(table.end(), {change, change, tempo, tempo, change, change});
  table.push_back({0, 1, 23, "Too many notes"});
  // The writer starts every list the song left empty.
  for (int v = 0; v < 11; ++v)
    for (const char* list : {"instruments", "volume", "pitch"})
      if (!(v == 0 && list[0] == 'v') && !(v == 1 && list[0] == 'i'))
        table.push_back({0, 1, 20, "Error outputting voice " + std::to_string(v) + " " + list});

  for (size_t n = 1; n <= table.size(); ++n) {
    const Expected& e = table[n - 1];
    SCOPED_TRACE("allocation " + std::to_string(n) + ": " + e.message);
    EXPECT_EQ(build(ALLOCATION, long(n)), e.status);
    EXPECT_EQ(textFrom(e.col, e.row), e.message);
    expectFailedCleanly();
  }
  EXPECT_EQ(build(ALLOCATION, long(table.size() + 1)), 0);
  EXPECT_EQ(screenRowTrimmed(22), "No errors detected");
  expectNothingLeft();
  std::string rol = dir.read("out/SONG.ROL");
  EXPECT_EQ(checkRolFile(reinterpret_cast<const uint8_t*>(rol.data()), rol.size()), "");
}

TEST_F(BuildFaultTest, FilesThatCannotBeOpenedOrDoNotReachTheDisk) {
  struct Case {
    const char* name;
    Fault fault;
    long n;
    Expected expected;
  } cases[] = {
      {"the source cannot be opened", OPEN, 1, {-1, 30, 10, "Cannot open source file"}},
      {"the .ROL cannot be opened", OPEN, 2, {0, 1, 20, "Cannot open output file"}},
      {"the .ROL is not kept at its close", CLOSE, 2, {0, 1, 20, "Error closing output file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build(c.fault, c.n), c.expected.status);
    EXPECT_EQ(textFrom(c.expected.col, c.expected.row), c.expected.message);
    expectFailedCleanly();
  }

  // A full disk: the .ROL is a device that takes no byte.
  fs::remove("out/SONG.ROL");
  fs::create_symlink("/dev/full", "out/SONG.ROL");
  EXPECT_EQ(build(NONE, 0), 0);
  EXPECT_EQ(screenRowTrimmed(20), "Error writting AdLib header record");
  EXPECT_FALSE(screenShows("No errors detected"));
  EXPECT_TRUE(fs::is_symlink("out/SONG.ROL"));
  expectNothingLeft();
}

class ConfigFaultTest : public FaultTest {};

TEST_F(ConfigFaultTest, StartUpWhenTheFileCannotBeHad) {
  // Made at the first run, it never reaches the disk: nothing is left behind.
  EXPECT_EQ(withFault(CLOSE, 1, startUp), 255);
  EXPECT_EQ(screenRowTrimmed(1), "Could not write configuration file");
  EXPECT_EQ(listing("."), "");
  expectNothingLeft();

  // There, but it cannot be read: an empty file must not replace the user's settings.
  const std::string mine = configFile("C:\\SONGS", ".", "WALTZ.TXT");
  dir.put("tonix.cfg", mine);
  scriptBackendInstall();
  EXPECT_EQ(withFault(OPEN, 1, startUp), 255);
  EXPECT_EQ(screenRowTrimmed(1), "Cannot create configuration file");
  EXPECT_EQ(dir.read("tonix.cfg"), mine);
  EXPECT_EQ(listing("."), "tonix.cfg");
  expectNothingLeft();
}

TEST_F(ConfigFaultTest, SavesThatDoNotReachTheDisk) {
  const std::string earlier = configFile("in", "out", "SONG.TXT");
  dir.put("tonix.cfg", earlier);
  ASSERT_EQ(startUp(), 0);
  std::strcpy(config.sourceName, "NEW.TXT");
  EXPECT_EQ(withFault(CLOSE, 1, saveConfig), -2);
  EXPECT_EQ(textFrom(33, 10), "Error writing \"TONIX.CFG\"");
  EXPECT_EQ(dir.read("tonix.cfg"), earlier);
  EXPECT_EQ(listing("."), "tonix.cfg");
  expectNothingLeft();

  // A full disk: tonix.cfg is a device that takes no byte.
  fs::remove("tonix.cfg");
  fs::create_symlink("/dev/full", "tonix.cfg");
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  EXPECT_EQ(saveConfig(), -2);
  EXPECT_EQ(textFrom(33, 10), "Error writing \"TONIX.CFG\"");
  EXPECT_TRUE(fs::is_symlink("tonix.cfg"));
  expectNothingLeft();
}

}  // namespace
