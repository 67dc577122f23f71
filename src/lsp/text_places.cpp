// TextPlaces: SourceBuffer positions to an editor's lines and UTF-16 columns, and back.
#include "lsp/text_places.h"

#include <algorithm>

namespace {

constexpr uint8_t LF = 10;

// UTF-16 units of the UTF-8 character that starts with byte b: two for those beyond the first plane.
uint32_t utf16Units(uint8_t b) { return b >= 0xF0 ? 2 : 1; }
bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The byte of line at loaded column c: the c-th byte that is no carriage return.
size_t byteOfLoadedColumn(const std::string& line, uint32_t c) {
  // A column past the last loaded byte gives line.size(). In "a\rb", column 1 is byte 2, since the
  // carriage return is not counted.
  size_t b = 0;
  for (uint32_t seen = 0; b < line.size(); ++b) {
    if (line[b] == '\r') continue;
    if (seen++ == c) break;
  }
  return b;
}

}  // namespace

// The loaded text begins with a line end, so its first recorded start is 1 and both vectors share
// one line index.
TextPlaces::TextPlaces(const std::string& text, const uint8_t* loaded, uint32_t loadedEnd)
    : loadedEnd_(loadedEnd) {
  size_t from = 0;
  for (;;) {
    size_t lf = text.find('\n', from);
    lines_.push_back(text.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  for (uint32_t p = 0; p < loadedEnd; ++p)
    if (loaded[p] == LF) loadedStarts_.push_back(p + 1);
}

uint32_t TextPlaces::loadedLength(uint32_t line) const {
  // The - 1 leaves out the line end before the next start; the last line runs to loadedEnd_.
  uint32_t end = line + 1 < loadedStarts_.size() ? loadedStarts_[line + 1] - 1 : loadedEnd_;
  return end - loadedStarts_[line];
}

TextPlace TextPlaces::placeOf(uint32_t position) const {
  if (position > loadedEnd_) position = loadedEnd_;
  // Position 0 lies before the first start, so the subtraction below would wrap.
  if (position == 0 || loadedStarts_.empty()) return TextPlace{0, 0};
  auto after = std::upper_bound(loadedStarts_.begin(), loadedStarts_.end(), position);
  uint32_t line = uint32_t(after - loadedStarts_.begin()) - 1;
  uint32_t column = position - loadedStarts_[line];
  if (line >= lines_.size()) return TextPlace{line, 0};
  const std::string& text = lines_[line];
  size_t end = byteOfLoadedColumn(text, column);
  uint32_t units = 0;
  for (size_t b = 0; b < end && b < text.size(); ++b)
    if (!continuation(uint8_t(text[b]))) units += utf16Units(uint8_t(text[b]));
  return TextPlace{line, units + uint32_t(end > text.size() ? end - text.size() : 0)};
}

uint32_t TextPlaces::positionAt(TextPlace place) const {
  if (place.line >= lines_.size() || place.line >= loadedStarts_.size()) return NONE;
  const std::string& text = lines_[place.line];
  uint32_t units = 0, column = 0;
  size_t b = 0;
  // A column inside a surrogate pair moves on to the next character, as units jumps by two.
  for (; b < text.size() && units < place.column; ++b) {
    uint8_t c = uint8_t(text[b]);
    if (continuation(c)) continue;
    units += utf16Units(c);
  }
  while (b < text.size() && continuation(uint8_t(text[b]))) ++b;
  for (size_t i = 0; i < b; ++i)
    if (text[i] != '\r') ++column;
  // Columns count from the line's start, so a comment cut from its end leaves them valid; the line
  // end itself gives NONE.
  if (units < place.column || column >= loadedLength(place.line)) return NONE;
  return loadedStarts_[place.line] + column;
}
