// The player's bar and voice arguments, and its clock.
#include "player/play_options.h"

#include <cstdio>

#include "player/rol_song.h"

namespace {

// The voice number 1 .. 11 of one list item, or 0.
int voiceNumber(const std::string& item) {
  if (item == "A" || item == "a") return 10;
  if (item == "B" || item == "b") return 11;
  int bar = 0;
  // Leading zeros pass, so "01" is voice 1.
  if (!parseBarNumber(item, bar) || bar > ROL_VOICES) return 0;
  return bar;
}

}  // namespace

bool parseVoiceList(const std::string& text, unsigned& voices) {
  voices = 0;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // A trailing comma leaves an empty item here, which fails the whole list.
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int v = voiceNumber(item);
    if (v == 0) return false;
    // A repeated voice sets its bit again: "3,1,3" gives 4 | 1 | 4 = 5. If a later item fails,
    // these bits stay in voices.
    voices |= 1u << (v - 1);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool parseBarNumber(const std::string& text, int& bar) {
  // Six digits at most, leading zeros included, keep value below 1000000, well within an int.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return false;
  bar = value;
  return true;
}

std::string clockText(double seconds) {
  long whole = seconds < 0 ? 0 : long(seconds);
  char text[32];
  // Minutes are not carried into hours: 3600 gives 60:00.
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}
