// The loading pass: source bytes into the SourceBuffer, normalised, with the counts for the duration scale.
#pragma once

#include <cstddef>
#include <cstdint>

/// Up to size bytes of the text into `into`, as DOS text mode reads them (carriage returns dropped,
/// nothing from a Ctrl-Z on): the count stored, 0 at the end, negative when a read fails.
using TextReader = long (*)(void* context, uint8_t* into, size_t size);

/// A text in memory, read as a DOS text file is read.
struct MemoryText {
  const uint8_t* data;
  size_t length;
  size_t next;
  bool ended;  // a Ctrl-Z was met
};
/// TextReader over a MemoryText.
long readMemoryText(void* memoryText, uint8_t* into, size_t size);
/// TextReader over a HostFile opened with FILE_READ_TEXT.
long readHostText(void* hostFile, uint8_t* into, size_t size);

enum LoadResult { LOAD_DONE, LOAD_NO_MEMORY, LOAD_READ_FAILED };

/// The loading pass of every build. Clears the screen and says what it does on it, allocates the
/// SourceBuffer for a text of at most length bytes, resets the duration rows' counts, the two mark
/// counts and lastDurationLetter (no build's counts depend on the build before it), reads the text
/// through read, normalised, one progress dot per line, and sets sourceText and sourceEnd. A text
/// that grew past length keeps what fits. LOAD_NO_MEMORY leaves sourceText null; after
/// LOAD_READ_FAILED the SourceBuffer stays for freeVoiceBuffers to release.
LoadResult loadSourceBytes(TextReader read, void* context, size_t length);
/// loadSourceBytes over a whole text in memory.
LoadResult loadSourceFromMemory(const uint8_t* data, size_t length);
