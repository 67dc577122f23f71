// Injected faults on every allocation, open, write and close of a build and of the configuration:
// each shows its message where it belongs, returns its status, and leaves nothing allocated or open,
// no half-written file and no "No errors detected".
#include <gtest/gtest.h>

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
