// The line around a position, counted from the start and from a line found before.
#include "pipeline/source_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Sets up a SourceBuffer of text by hand: the line end in front, the text, the end marker.
struct Buffer {
  explicit Buffer(const std::string& text) : bytes("\n" + text + char(END_MARKER)) {
    sourceText = reinterpret_cast<uint8_t*>(bytes.data());
    sourceEnd = uint32_t(text.size() + 1);
  }
  ~Buffer() { sourceText = nullptr; }
  std::string bytes;
};

// The line worked out the plain way: every line end before the position counted.
SourceLine plainLineAt(const std::string& bytes, uint32_t position) {
  uint32_t end = uint32_t(bytes.size() - 1);
  if (position > end) position = end;
  if (position == 0) return SourceLine{1, 0, 0};
  uint32_t number = 0, start = 0;
  for (uint32_t p = 0; p < position; ++p)
    if (bytes[p] == '\n') ++number, start = p + 1;
  uint32_t stop = position;
  while (stop < end && bytes[stop] != '\n') ++stop;
  return SourceLine{number, start, stop};
}

void expectLine(SourceLine got, SourceLine want) {
  EXPECT_EQ(got.number, want.number);
  EXPECT_EQ(got.start, want.start);
  EXPECT_EQ(got.end, want.end);
}

TEST(SourceLine, TheLineAroundAPosition) {
  Buffer buffer("Q1 2\n\nV2 *3\nlast");
  struct Case {
    uint32_t position;
    SourceLine line;
  } cases[] = {
      {0, {1, 0, 0}},    {1, {1, 1, 5}},    {4, {1, 1, 5}},     {5, {1, 1, 5}},  // the line end is its line's
      {6, {2, 6, 6}},    {7, {3, 7, 12}},   {13, {4, 13, 17}},  {17, {4, 13, 17}},
      {99, {4, 13, 17}},  // past the end: the end marker's line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    expectLine(sourceLineAt(c.position), c.line);
  }
}

TEST(SourceLine, CountedFromAnyLineFoundBefore) {
  std::mt19937 random(14);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (size_t n = random() % 120; n > 0; --n) text += "\nQ1 "[random() % 4];
    Buffer buffer(text);
    SCOPED_TRACE(testing::PrintToString(text));
    SourceLine near = FIRST_SOURCE_LINE;
    for (int ask = 0; ask < 20; ++ask) {
      uint32_t position = uint32_t(random() % (text.size() + 3));
      SourceLine line = sourceLineAt(position, near);
      expectLine(line, plainLineAt(buffer.bytes, position));
      near = line;
    }
  }
}

}  // namespace
