// The SourceBuffer and the line around a position.
#include "pipeline/source_buffer.h"

#include <algorithm>

uint8_t* sourceText = nullptr;
uint32_t sourceEnd = 0;

SourceLine sourceLineAt(uint32_t position, SourceLine near) {
  if (position > sourceEnd) position = sourceEnd;
  if (position == 0) return SourceLine{1, 0, 0};
  if (near.start == 0 || near.start > sourceEnd) near = FIRST_SOURCE_LINE;  // no line start to count from
  uint32_t start = position;
  while (start > 0 && sourceText[start - 1] != LINE_END) --start;
  const uint8_t* end = std::find(sourceText + position, sourceText + sourceEnd, LINE_END);
  // A line's number is the count of line ends before its start, the one at position 0 included.
  uint32_t number;
  if (near.start <= start)
    number = near.number + uint32_t(std::count(sourceText + near.start, sourceText + start, LINE_END));
  else
    number = near.number - uint32_t(std::count(sourceText + start, sourceText + near.start, LINE_END));
  return SourceLine{number, start, uint32_t(end - sourceText)};
}
