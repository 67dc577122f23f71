// The loading pass: upper case, tabs to spaces, comments to line ends, and the marks counted.
#include "build/loader.h"

#include "build/duration_scale.h"
#include "build/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory.h"

uint8_t* sourceText = nullptr;
uint32_t sourceEnd = 0;

int readMemoryText(void* context) {
  MemoryText& text = *static_cast<MemoryText*>(context);
  for (;;) {
    if (text.ended || text.next >= text.length) return -1;
    uint8_t ch = text.data[text.next++];
    if (ch == 13) continue;
    if (ch == 26) {
      text.ended = true;
      return -1;
    }
    return ch;
  }
}

static_assert(HOST_EOF == -1 && HOST_READ_ERROR == -2);
int readHostFile(void* file) { return hostReadByte(static_cast<HostFile*>(file)); }

namespace {
// A count that stops at its top instead of wrapping to 0, which would hide a letter that is used.
void bump(uint16_t& count) {
  if (count != 0xFFFF) ++count;
}
}  // namespace

void resetLoadCounts() {
  for (DurationEntry& row : durationScale) row = DurationEntry{};
  articulationCount = 0;
  tripletCount = 0;
  lastDurationLetter = ROW_W;
}

long loadSourceText(ByteReader read, void* context, uint8_t* buffer, size_t capacity) {
  size_t stored = 1;
  for (;;) {
    int c = read(context);
    if (c == -2) return -1;
    if (c < 0) break;
    uint8_t ch = (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : uint8_t(c);
    if (ch == '/') {
      do c = read(context);
      while (c >= 0 && c != LINE_END);
      if (c == -2) return -1;
      conPutChar('.');
      if (c < 0) break;
      ch = LINE_END;
    } else if (ch == 9) {
      ch = ' ';
    } else if (ch == LINE_END) {
      conPutChar('.');
    } else if (ch == '\'' || ch == '"') {
      bump(articulationCount);
    } else if (ch == ':') {
      bump(tripletCount);
    } else if (ch == '.') {
      bump(durationScale[lastDurationLetter].dottedUses);
    } else if (int row = durationRow(ch); row >= 0) {
      bump(durationScale[row].uses);
      lastDurationLetter = row;
    }
    if (stored + 1 >= capacity) break;  // the file grew while it was read: keep what fits
    buffer[stored++] = ch;
  }
  return long(stored - 1);
}

int loadSourceFromMemory(const uint8_t* data, size_t length) {
  sourceText = static_cast<uint8_t*>(hostAlloc(length + 2));
  if (!sourceText) return 0;
  resetLoadCounts();
  MemoryText text{data, length, 0, false};
  sourceText[0] = LINE_END;
  long stored = loadSourceText(readMemoryText, &text, sourceText, length + 2);
  sourceEnd = uint32_t(stored + 1);
  sourceText[sourceEnd] = END_MARKER;
  return 1;
}
