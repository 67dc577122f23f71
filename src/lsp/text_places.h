// Places in a song as an editor names them (line from 0, column in UTF-16 code units) and positions in
// the text a build loads from it, which has the same lines, no carriage returns and no comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TextPlace {
  uint32_t line;    // from 0
  uint32_t column;  // UTF-16 code units from the start of the line
};

/// The lines of a song and of its loaded text side by side.
class TextPlaces {
 public:
  /// text: the song as the editor holds it (UTF-8); loaded: its loaded text (SourceBuffer bytes from
  /// position 0, the leading line end, up to the end marker, not included).
  TextPlaces(const std::string& text, const uint8_t* loaded, uint32_t loadedEnd);
  /// The place of a SourceBuffer position; a position past the end is the end of the last line.
  TextPlace placeOf(uint32_t position) const;
  /// The SourceBuffer position at a place, or NONE where nothing is loaded (a comment, past the end
  /// of a line or of the text).
  uint32_t positionAt(TextPlace place) const;
  static constexpr uint32_t NONE = UINT32_MAX;

 private:
  std::vector<std::string> lines_;        // of the song, without their line ends
  std::vector<uint32_t> loadedStarts_;    // SourceBuffer position of the first character of each line
  uint32_t loadedEnd_;
  uint32_t loadedLength(uint32_t line) const;
};
