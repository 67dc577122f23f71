// The SourceBuffer: the loaded text between a line end at position 0 and the end marker 26.
#pragma once

#include <cstdint>

constexpr uint8_t LINE_END = 10;
constexpr uint8_t END_MARKER = 26;

/// The loaded text: byte 0 is a line end, then the text, then END_MARKER at sourceEnd. Null between builds.
extern uint8_t* sourceText;
/// Position of the end marker (the length of the loaded text plus 1).
extern uint32_t sourceEnd;
