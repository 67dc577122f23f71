// The loading pass over real files read as DOS text: what is stored, the counts, the progress dots.
#include "pipeline/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "pipeline/duration_scale.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/script_backend.h"

namespace {

struct Loaded {
  long stored;
  std::string text;  // positions 1 .. stored
  std::string dots;  // row 3 of the screen, before "Done"
};

// The screen of a load: what it does on rows 1 and 2, then the progress dots and "Done".
std::string progressDots() {
  EXPECT_EQ(screenRowTrimmed(1), "Allocating space for text file");
  EXPECT_EQ(screenRowTrimmed(2), "Reading and analysing input code");
  std::string rows;
  for (int row = 3; row <= 25; ++row) rows += screenRowTrimmed(row);
  EXPECT_EQ(rows.substr(rows.size() < 4 ? 0 : rows.size() - 4), "Done");
  return rows.size() < 4 ? rows : rows.substr(0, rows.size() - 4);
}

// Writes bytes to a file and runs the loading pass over it through the host's text mode.
Loaded load(const std::string& bytes) {
  char path[] = "/tmp/scorix-loader-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  scriptBackendInstall();
  HostFile* file = hostOpen(path, FILE_READ_TEXT);
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(loadSourceBytes(readHostText, file, size_t(hostFileLength(file))), LOAD_DONE);
  hostClose(file);
  std::remove(path);
  long stored = long(sourceEnd) - 1;
  Loaded loaded{stored, std::string(reinterpret_cast<char*>(sourceText) + 1, size_t(stored)), progressDots()};
  EXPECT_EQ(sourceText[0], LINE_END);
  EXPECT_EQ(sourceText[sourceEnd], END_MARKER);
  hostFree(sourceText);
  sourceText = nullptr;
  return loaded;
}

TEST(Loader, NormalisesTheText) {
  struct Case {
    const char* what;
    std::string file;
    std::string stored;
    std::string dots;
  };
  const Case cases[] = {
      {"lower case and tabs", "v2\tq1 m\xe9x\n", "V2 Q1 M\xe9X\n", "."},
      {"CR LF lines", "Q1\r\n2\r\n", "Q1\n2\n", ".."},
      {"comment to the line end", "Q1 / a comment\n2\n", "Q1 \n2\n", ".."},
      {"comment ends the file", "Q1\n/ no line end", "Q1\n", ".."},
      {"Ctrl-Z ends the file", "Q1\n2\x1a" "3\n4\n", "Q1\n2", "."},
      {"comment line and CR only", "/\n\r\r\n", "\n\n", ".."},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded got = load(c.file);
    EXPECT_EQ(got.stored, long(c.stored.size()));
    EXPECT_EQ(got.text, c.stored);
    EXPECT_EQ(got.dots, c.dots);
  }
}

TEST(Loader, ThirtyLinesThirtyDots) {
  std::string text;
  for (int i = 0; i < 29; ++i) text += "Q1 2 3\n";
  text += "/ the last line is a comment\n";
  EXPECT_EQ(load(text).dots, std::string(30, '.'));
}

TEST(Loader, CountsTheMarksOutsideComments) {
  // W in a label and I in an instrument name count; marks in the comment do not; the comma never.
  Loaded got = load("MW1 q. h.. (I1=PIANO) ' \"x: i. , / W. ' : X\n s.");
  ASSERT_GT(got.stored, 0);
  const int uses[DURATION_ROWS] = {1, 1, 1, 3, 1, 0, 1};
  const int dotted[DURATION_ROWS] = {0, 2, 1, 1, 1, 0, 0};
  for (int row = 0; row < DURATION_ROWS; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(durationScale[row].uses, uses[row]);
    EXPECT_EQ(durationScale[row].dottedUses, dotted[row]);
  }
  EXPECT_EQ(articulationCount, 2);
  EXPECT_EQ(tripletCount, 1);
  EXPECT_EQ(lastDurationLetter, ROW_S);
}

// What the pass must make of a text, worked out the plain way: byte by byte, searching the whole
// stored text for the letter a full stop belongs to.
struct Expected {
  std::string stored;
  int dots = 0;
  int uses[DURATION_ROWS] = {};
  int dotted[DURATION_ROWS] = {};
  int articulations = 0;
  int triplets = 0;
  int last = ROW_W;
};

Expected expectedLoad(const std::string& text) {
  Expected e;
  const std::string letters = "WHQISTX";
  for (size_t i = 0; i < text.size() && text[i] != '\x1a'; ++i) {
    char c = text[i];
    if (c == '\r') continue;
    if (c == '/') {
      ++e.dots;
      size_t lineEnd = text.find('\n', i + 1);
      if (lineEnd == std::string::npos || text.find('\x1a', i) < lineEnd) break;
      e.stored += '\n';
      i = lineEnd;
      continue;
    }
    if (c == '\n') ++e.dots;
    if (c == '.') ++e.dotted[e.last];
    char stored = c == '\t' ? ' ' : (c >= 'a' && c <= 'z' ? char(c - 32) : c);
    e.stored += stored;
    if (size_t row = letters.find(stored); stored != 0 && row != std::string::npos) {
      ++e.uses[row];
      e.last = int(row);
    }
    if (c == '\'' || c == '"') ++e.articulations;
    if (c == ':') ++e.triplets;
  }
  return e;
}

// Random texts of every length up to a few blocks, rich in what the pass treats specially, loaded
// from memory and from a file, against the plain working-out.
TEST(Loader, RandomTextsAsWorkedOutByteByByte) {
  std::mt19937 random(20261222);
  const std::string alphabet = "wWhHqQiIsStTxX..\n\n\t\r/'\":123 *aZ\xe9\x1a";
  const std::string counted = "wWw.'";
  for (int round = 0; round < 400; ++round) {
    // Now and then a long text on one line, whose counts pass what a byte can hold.
    const bool longText = round % 40 == 0;
    const std::string& chars = longText ? counted : alphabet;
    std::string text;
    size_t length = longText ? 9000 : random() % 200;
    for (size_t i = 0; i < length; ++i)
      text += longText || random() % 3 ? chars[random() % chars.size()] : "Q1 2'"[random() % 5];
    // Most texts without a Ctrl-Z, which ends a text wherever it stands.
    if (random() % 4) text.erase(std::remove(text.begin(), text.end(), '\x1a'), text.end());
    SCOPED_TRACE(testing::PrintToString(text));
    const Expected e = expectedLoad(text);

    scriptBackendInstall();
    ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sourceText) + 1, sourceEnd - 1), e.stored);
    EXPECT_EQ(sourceText[sourceEnd], END_MARKER);
    EXPECT_EQ(progressDots(), std::string(size_t(e.dots), '.'));
    for (int row = 0; row < DURATION_ROWS; ++row) {
      EXPECT_EQ(durationScale[row].uses, e.uses[row]) << "row " << row;
      EXPECT_EQ(durationScale[row].dottedUses, e.dotted[row]) << "row " << row;
    }
    EXPECT_EQ(articulationCount, e.articulations);
    EXPECT_EQ(tripletCount, e.triplets);
    EXPECT_EQ(lastDurationLetter, e.last);
    hostFree(sourceText);
    sourceText = nullptr;

    Loaded fromFile = load(text);
    EXPECT_EQ(fromFile.text, e.stored);
  }
}

TEST(Loader, ReadFailure) {
  scriptBackendInstall();
  HostFile* file = hostOpen("/proc/self/mem", FILE_READ_TEXT);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(loadSourceBytes(readHostText, file, 16), LOAD_READ_FAILED);
  hostClose(file);
  hostFree(sourceText);
  sourceText = nullptr;
}

}  // namespace
