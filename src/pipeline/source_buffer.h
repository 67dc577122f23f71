// The SourceBuffer: the loaded text between a line end at position 0 and the end marker 26.
#pragma once

#include <cstdint>

constexpr uint8_t LINE_END = 10;
constexpr uint8_t END_MARKER = 26;

/// The loaded text: byte 0 is a line end, then the text, then END_MARKER at sourceEnd. Null between builds.
extern uint8_t* sourceText;
/// Position of the end marker (the length of the loaded text plus 1).
extern uint32_t sourceEnd;

/// A line of the loaded text: its number from 1 and the positions of its first character and of its
/// end (the next line end, or sourceEnd).
struct SourceLine {
  uint32_t number, start, end;
};
/// The first line of a loaded text; also where sourceLineAt counts from when it has nothing nearer.
constexpr SourceLine FIRST_SOURCE_LINE = {1, 1, 1};
/// The line that holds position (past sourceEnd: sourceEnd's line; 0, the line end in front: line 1,
/// empty, at 0). Its number is counted from near, a line found before, so that a caller asking in
/// order reads the text once; no table of line ends is kept.
SourceLine sourceLineAt(uint32_t position, SourceLine near = FIRST_SOURCE_LINE);
