// Code page 437: the 256 glyphs of the DOS screen and their Unicode code points.
#pragma once

#include <cstdint>
#include <string>

/// Unicode code point of each code page 437 byte (0 shows as a blank, 1 as ☺, 127 as ⌂).
extern const uint32_t CP437_UNICODE[256];
/// The byte's glyph as UTF-8.
std::string cp437ToUtf8(uint8_t ch);
/// A whole code page 437 text as UTF-8.
std::string cp437TextToUtf8(const std::string& text);
/// The code page 437 byte that shows the code point, or -1 when there is none.
int unicodeToCp437(uint32_t codePoint);
/// Length of the UTF-8 sequence at text[at], 0 when there is none (a stray or broken byte).
size_t utf8Length(const std::string& text, size_t at);
