// Injected faults on every allocation, open, write and close of a build and of the configuration:
// each shows its message where it belongs, returns its status, and leaves nothing allocated or open,
// no half-written file and no "No errors detected".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build/build_song.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/script_backend.h"
#include "shell/config.h"
#include "shell/menu.h"
#include "tests/support/rol_check.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string screenText() {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += screenRow(row) + "\n";
  return text;
}

// The text at column col, row row of the screen.
std::string textAt(int col, int row, size_t length) { return screenRow(row).substr(col - 1, length); }

void disarm() {
  hostFailAllocationAt(0);
  hostFailWriteAt(0);
  hostFailOpenAt(0);
  hostFailCloseAt(0);
}

// Every case runs in a directory of its own, which holds tonix.cfg as the program's current directory.
class FaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::current_path();
    char pattern[] = "/tmp/scorix-faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::current_path(dir);
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
  }
  void TearDown() override {
    disarm();
    fs::current_path(home);
    fs::remove_all(dir);
  }

  // Nothing may outlive a failed step, whatever the step.
  void expectNothingLeft() {
    EXPECT_EQ(hostLiveAllocations(), 0);
    EXPECT_EQ(hostOpenFileCount(), 0);
  }

  fs::path home, dir;
};

}  // namespace

namespace {

// Two voices with volume, tempo and instrument changes, and a third that outgrows its first buffer.
const std::string SONG = "NQ=100 |4\nQ1 2 (V1=0.5) 3 =1.5 4 M\nV2 (I2=FLUTE1) Q5 6 7 8 M\nV3 X" +
                         std::string(2600, '1') + " M\n";
const std::string OLD_ROL = "the .ROL of an earlier build";

enum Fault { ALLOCATION, WRITE, OPEN, CLOSE };

void arm(Fault fault, long n) {
  switch (fault) {
  case ALLOCATION: hostFailAllocationAt(n); break;
  case WRITE: hostFailWriteAt(n); break;
  case OPEN: hostFailOpenAt(n); break;
  case CLOSE: hostFailCloseAt(n); break;
  }
}

void writeConfig(const char* inputDir, const char* outputDir, const char* sourceName) {
  ConfigRecord record{};
  std::strcpy(record.inputDir, inputDir);
  std::strcpy(record.outputDir, outputDir);
  std::strcpy(record.sourceName, sourceName);
  writeFile("tonix.cfg", std::string(reinterpret_cast<const char*>(&record), sizeof record));
}

class BuildFaultTest : public FaultTest {
protected:
  void SetUp() override {
    FaultTest::SetUp();
    fs::create_directory("in");
    fs::create_directory("out");
    writeFile("in/SONG.TXT", SONG);
    writeFile("out/SONG.ROL", OLD_ROL);
    writeConfig("in", "out", "SONG.TXT");
  }

  // The program starts, then the build runs with the fault armed.
  int16_t build(Fault fault, long n) {
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
    EXPECT_EQ(startUp(), 0);
    arm(fault, n);
    int16_t status = buildSong();
    disarm();
    return status;
  }

  // What every failed build leaves: nothing held, the earlier .ROL as it was, no temporary beside it.
  void expectFailedCleanly() {
    expectNothingLeft();
    EXPECT_EQ(screenText().find("No errors detected"), std::string::npos);
    EXPECT_EQ(namesIn("out"), std::vector<std::string>{"SONG.ROL"});
    EXPECT_EQ(readFile("out/SONG.ROL"), OLD_ROL);
  }
};

}  // namespace

namespace {

// Where the build's own failures show, by the order in which the build meets them.
struct Expected {
  int16_t status;
  int col, row;
  std::string message;
};

const Expected SOURCE_BUFFER = {-2, 33, 10, "Memory allocation error"};
const Expected NOTE_BUFFERS = {-1, 33, 10, "Error allocating space for buffers"};

// The writer's steps in file order, each with the message of its failure.
std::vector<std::string> writerMessages() {
  std::vector<std::string> messages = {"Error writting AdLib header record", "Error writting tempo events"};
  for (int v = 0; v < 11; ++v)
    for (const char* part : {"notes", "instruments", "volume", "pitch"})
      messages.push_back("Error outputting voice " + std::to_string(v) + " " + part);
  return messages;
}

TEST_F(BuildFaultTest, EveryAllocationThatFailsStopsTheBuildWithItsMessage) {
  // The allocations of SONG in the order the build makes them, and what the failure of each shows.
  std::vector<Expected> table = {SOURCE_BUFFER};
  for (int v = 0; v < 11; ++v) table.push_back(NOTE_BUFFERS);
  const Expected silent = {0, 0, 0, ""};  // a change of volume or instrument that cannot be stored
  const Expected tempo = {0, 1, 23, "Invalid specifier in equate"};
  table.insert(table.end(), {silent, silent, tempo, tempo, silent, silent});
  table.push_back({0, 1, 23, "Too many notes"});  // voice 3 grows past its first buffer
  // The writer starts the lists the song left empty: voice 1 has a volume, voice 2 an instrument.
  for (int v = 0; v < 11; ++v)
    for (const char* list : {"instruments", "volume", "pitch"}) {
      if ((v == 0 && list[0] == 'v') || (v == 1 && list[0] == 'i')) continue;
      table.push_back({0, 1, 20, "Error outputting voice " + std::to_string(v) + " " + list});
    }

  for (size_t n = 1; n <= table.size(); ++n) {
    const Expected& e = table[n - 1];
    SCOPED_TRACE("allocation " + std::to_string(n) + ": " + e.message);
    EXPECT_EQ(build(ALLOCATION, long(n)), e.status);
    if (!e.message.empty()) {
      EXPECT_EQ(textAt(e.col, e.row, e.message.size()), e.message);
    }
    expectFailedCleanly();
  }
  // One allocation more than the song needs fails nothing.
  EXPECT_EQ(build(ALLOCATION, long(table.size() + 1)), 0);
  EXPECT_EQ(textAt(1, 22, 18), "No errors detected");
  expectNothingLeft();
  std::string rol = readFile("out/SONG.ROL");
  EXPECT_EQ(checkRolFile(reinterpret_cast<const uint8_t*>(rol.data()), rol.size()), "");
}

TEST_F(BuildFaultTest, EveryShortWriteShowsTheMessageOfItsStep) {
  long before = hostWriteCount();
  ASSERT_EQ(build(WRITE, 0), 0);
  long writes = hostWriteCount() - before;
  writeFile("out/SONG.ROL", OLD_ROL);

  const std::vector<std::string> steps = writerMessages();
  size_t step = 0;
  std::vector<bool> seen(steps.size());
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    EXPECT_EQ(build(WRITE, n), 0);
    expectFailedCleanly();
    // The steps fail in file order, so each short write shows the message of this step or a later one.
    std::string row = screenRow(20);
    while (step < steps.size() && row.compare(0, steps[step].size(), steps[step]) != 0) ++step;
    ASSERT_LT(step, steps.size()) << "row 20 holds no writer message of this step or later: " << row;
    seen[step] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "a step that writes nothing";
}

TEST_F(BuildFaultTest, FilesThatCannotBeOpenedOrCompleted) {
  struct Case {
    const char* name;
    Fault fault;
    long n;
    Expected expected;
  } cases[] = {
      {"the source", OPEN, 1, {-1, 30, 10, "Cannot open source file"}},
      {"the .ROL", OPEN, 2, {0, 1, 20, "Cannot open output file"}},
      // The last step of a write is its close: a file that does not reach the disk is no success.
      {"the .ROL is not kept", CLOSE, 2, {0, 1, 20, "Cannot open output file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build(c.fault, c.n), c.expected.status);
    EXPECT_EQ(textAt(c.expected.col, c.expected.row, c.expected.message.size()), c.expected.message);
    expectFailedCleanly();
  }
}

TEST_F(BuildFaultTest, AFullDiskAndAnUnreadableSource) {
  fs::remove("out/SONG.ROL");
  fs::create_symlink("/dev/full", "out/SONG.ROL");
  EXPECT_EQ(build(WRITE, 0), 0);
  EXPECT_EQ(screenRowTrimmed(20), "Error writting AdLib header record");
  EXPECT_EQ(screenText().find("No errors detected"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink("out/SONG.ROL"));
  EXPECT_EQ(namesIn("out"), std::vector<std::string>{"SONG.ROL"});
  expectNothingLeft();

  // Reading this file fails at its first byte.
  writeConfig("", "out", "/proc/self/mem");
  EXPECT_EQ(build(WRITE, 0), -1);
  EXPECT_EQ(textAt(33, 10, 25), "Error reading source file");
  expectNothingLeft();
}

}  // namespace

namespace {

class ConfigFaultTest : public FaultTest {};

TEST_F(ConfigFaultTest, CreatingTheFileAtStartUp) {
  struct Case {
    const char* name;
    Fault fault;
    long n;
    int status;
    const char* message;
  } cases[] = {
      {"nothing fails", OPEN, 0, 0, ""},
      {"the absent file's open fails as it would", OPEN, 1, 0, ""},
      {"it cannot be created", OPEN, 2, 255, "Cannot create configuration file"},
      {"a short write", WRITE, 1, 255, "Could not write configuration file"},
      {"it does not reach the disk", CLOSE, 1, 255, "Could not write configuration file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("tonix.cfg");
    scriptBackendInstall();
    arm(c.fault, c.n);
    EXPECT_EQ(startUp(), c.status);
    disarm();
    EXPECT_EQ(screenRowTrimmed(1), c.message);
    expectNothingLeft();
    if (c.status == 0) {
      EXPECT_EQ(readFile("tonix.cfg"), std::string(640, '\0'));
    } else {
      EXPECT_EQ(namesIn("."), std::vector<std::string>{});
    }
  }
}

TEST_F(ConfigFaultTest, AFileThatCannotBeReadIsNotReplaced) {
  const std::string mine = "C:\\SONGS" + std::string(632, '\0');
  writeFile("tonix.cfg", mine);
  scriptBackendInstall();
  hostFailOpenAt(1);
  EXPECT_EQ(startUp(), 255);
  disarm();
  EXPECT_EQ(readFile("tonix.cfg"), mine);
  EXPECT_EQ(namesIn("."), std::vector<std::string>{"tonix.cfg"});
  expectNothingLeft();
}

TEST_F(ConfigFaultTest, SavingKeepsTheEarlierFileWhenItFails) {
  struct Case {
    const char* name;
    Fault fault;
    long n;
    int status;
    const char* message;
  } cases[] = {
      {"it cannot be opened", OPEN, 1, -1, "Error opening \"TONIX.CFG\""},
      {"a short write", WRITE, 1, -2, "Error writing \"TONIX.CFG\""},
      {"it does not reach the disk", CLOSE, 1, -2, "Error writing \"TONIX.CFG\""},
  };
  const std::string earlier = "in" + std::string(638, '\0');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("tonix.cfg", earlier);
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
    ASSERT_EQ(startUp(), 0);
    std::strcpy(config.sourceName, "NEW.TXT");
    arm(c.fault, c.n);
    EXPECT_EQ(saveConfig(), c.status);
    disarm();
    EXPECT_EQ(textAt(33, 10, std::strlen(c.message)), c.message);
    EXPECT_EQ(readFile("tonix.cfg"), earlier);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"tonix.cfg"});
    expectNothingLeft();
  }

  // A full disk: the file is a device that takes no byte.
  fs::remove("tonix.cfg");
  fs::create_symlink("/dev/full", "tonix.cfg");
  EXPECT_EQ(saveConfig(), -2);
  EXPECT_EQ(textAt(33, 10, 25), "Error writing \"TONIX.CFG\"");
  EXPECT_TRUE(fs::is_symlink("tonix.cfg"));
  expectNothingLeft();
}

}  // namespace
