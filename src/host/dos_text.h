// The DOS text rule: a carriage return is dropped, a Ctrl-Z ends the text.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t DOS_RETURN = 13;
constexpr uint8_t DOS_TEXT_END = 26;  // Ctrl-Z

/// Where a copy of DOS text stopped.
struct DosTextTaken {
  size_t stored;         // bytes stored at `to`
  const uint8_t* next;   // the first byte of [from, end) not looked at
  bool ended;            // a Ctrl-Z was met: nothing from it on is text
};

/// Stores the text of [from, end) at to as DOS text mode reads it: the runs between carriage returns
/// moved whole, nothing from a Ctrl-Z on. to may be from itself (the text only shrinks).
DosTextTaken takeDosText(const uint8_t* from, const uint8_t* end, uint8_t* to);
