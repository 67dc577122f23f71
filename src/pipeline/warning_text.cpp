// textWarningText: the message of each warning of the text.
#include "pipeline/warning_text.h"

#include <algorithm>
#include <cstdio>

#include "host/cp437.h"
#include "pipeline/source_buffer.h"

namespace {

// text in single quotes. Appended, not "'" + text: GCC 12's -O3 takes that for an overlapping copy.
std::string quoted(const std::string& text) { return std::string("'").append(text).append("'"); }

// What the byte at position shows: a UTF-8 character, or the byte in hexadecimal.
std::string byteShown(uint32_t position) {
  std::string rest(reinterpret_cast<const char*>(sourceText) + position,
                   std::min<uint32_t>(4, sourceEnd - position));
  size_t n = utf8Length(rest, 0);
  if (n > 1) return quoted(rest.substr(0, n));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", unsigned(uint8_t(rest[0])));
  return std::string("byte ") + hex;
}

}  // namespace

std::string textWarningText(TextWarning kind, uint32_t position, const char* detail) {
  std::string d = cp437TextToUtf8(detail);
  switch (kind) {
  case WARN_NO_DIRECTION: return "digit note before any '*' or '@': every such note sounds middle C";
  case WARN_NO_DURATION: return "note before any duration letter: it lasts 0 ticks and is not heard";
  case WARN_IGNORED_BYTE: return byteShown(position) + " outside a comment is ignored";
  case WARN_RUN_IN_LABEL:
    return "measure label '" + d + "' runs into notes, which are part of the label and not played" +
           " (a space missing behind the label?)";
  case WARN_NOT_A_NUMBER:
    return d.empty() ? "no number here: the value is read as 0"
                     : quoted(d) + " is no number: the value is read as 0";
  case WARN_CLAMPED: return "value clamped from " + d;
  case WARN_KEY_COUNT: return "K takes 0 to 7 sharps or flats: the key is cleared and '" + d + "' is a note";
  case TEXT_WARNING_COUNT: break;
  }
  return "";
}
