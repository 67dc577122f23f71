// Test support: reads a .ROL file as a ROL player does and says what, if anything, is wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Walks the file the way AdPlug reads it (the note records of a voice end where their ticks reach the
/// voice's total) and checks every field against what the writer promises: versions, signature, the
/// tempo name, the mode byte, lengths in the header, counts of at least 1, values in their ranges and
/// finite, zero reserved bytes, and no byte left over or missing at the end. Returns "" when the file
/// is sound, else the first fault found with its offset.
std::string checkRolFile(const uint8_t* data, size_t length);
