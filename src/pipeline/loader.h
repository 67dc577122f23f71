// The loading pass: source bytes into the SourceBuffer, normalised, with the counts for the duration scale.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostFile;

/// A byte source as a DOS text file reads: 0..255, or -1 at the end, or -2 when a read fails.
using ByteReader = int (*)(void* context);

/// An in-memory text read like a DOS text file: carriage returns dropped, Ctrl-Z ends it.
struct MemoryText {
  const uint8_t* data;
  size_t length;
  size_t next;
  bool ended;
};
/// ByteReader over a MemoryText.
int readMemoryText(void* memoryText);
/// ByteReader over a HostFile opened for reading (FILE_READ_TEXT for a source).
int readHostFile(void* hostFile);

/// Clears the ticks, uses and dotted uses of every duration row and the two mark counts, and puts
/// lastDurationLetter back on W: no build's counts depend on the build before it.
void resetLoadCounts();
/// Reads bytes until the end and stores them normalised into buffer from position 1 (at most capacity - 2
/// bytes, leaving room for the end marker), writing one progress dot per line. Returns the count stored,
/// or -1 when a read failed.
long loadSourceText(ByteReader read, void* context, uint8_t* buffer, size_t capacity);
/// The same pass over a file opened with FILE_READ_TEXT, read in blocks rather than byte by byte.
long loadSourceFile(HostFile* file, uint8_t* buffer, size_t capacity);
/// Loads a whole in-memory text into a new SourceBuffer (line end, text, end marker), as a build does:
/// counts, progress dots, sourceText and sourceEnd set. Returns 1, or 0 when memory is exhausted.
int loadSourceFromMemory(const uint8_t* data, size_t length);
