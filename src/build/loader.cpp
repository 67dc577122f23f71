// The loading pass: upper case, tabs to spaces, comments to line ends, and the marks counted.
#include "build/loader.h"

#include <cstring>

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

void resetLoadCounts() {
  for (DurationEntry& row : durationScale) row = DurationEntry{};
  articulationCount = 0;
  tripletCount = 0;
  lastDurationLetter = ROW_W;
}

namespace {

// The loading pass looks each byte up once: the byte to store (upper case, a tab as a space), and
// whether it is one of the rare bytes that need more (a line end, a comment, a full stop, a carriage
// return). Letters and marks are counted as bytes and summed at the end, and the duration letter a full
// stop is charged to is looked for backwards from the stop, only when a stop comes: a branch or a table
// walk per byte would cost more than the rest of the pass.
constexpr uint8_t NO_ROW = DURATION_ROWS;
enum : uint8_t { MARK_DOT = 1, MARK_LINE = 2, MARK_COMMENT = 4, MARK_RETURN = 8 };

struct LoadTable {
  uint8_t stored[256];
  uint8_t row[256];  // of a stored byte
  uint8_t marks[256];
};

constexpr LoadTable makeLoadTable() {
  LoadTable t{};
  for (int c = 0; c < 256; ++c) {
    t.stored[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    t.row[c] = NO_ROW;
  }
  t.stored[9] = ' ';
  t.marks[LINE_END] = MARK_LINE;
  t.marks['.'] = MARK_DOT;
  t.marks['/'] = MARK_COMMENT;
  t.marks[13] = MARK_RETURN;
  const char letters[] = "WHQISTX";
  for (uint8_t row = 0; row < DURATION_ROWS; ++row) t.row[uint8_t(letters[row])] = row;
  return t;
}

constexpr LoadTable LOAD_TABLE = makeLoadTable();

void addCount(uint16_t& shared, uint32_t more) {
  uint32_t sum = shared + more;
  shared = uint16_t(sum > 0xFFFF ? 0xFFFF : sum);  // a count that wrapped to 0 would hide a letter
}

// bytes: how often each byte was loaded; dotted: the full stops charged to each letter.
void keepCounts(const uint32_t* bytes, const uint32_t* dotted, int last) {
  const char letters[] = "WHQISTX";
  for (int row = 0; row < DURATION_ROWS; ++row) {
    uint8_t upper = uint8_t(letters[row]);
    addCount(durationScale[row].uses, bytes[upper] + bytes[upper - 'A' + 'a']);
    addCount(durationScale[row].dottedUses, dotted[row]);
  }
  addCount(articulationCount, bytes[uint8_t('\'')] + bytes[uint8_t('"')]);
  addCount(tripletCount, bytes[uint8_t(':')]);
  lastDurationLetter = last;
}

// The duration letter stored last in [from, to), or last when there is none: every stored byte is
// searched at most once, as the next search starts where this one ended.
int lastLetterIn(const uint8_t* from, const uint8_t* to, int last) {
  while (to > from) {
    uint8_t row = LOAD_TABLE.row[*--to];
    if (row != NO_ROW) return row;
  }
  return last;
}

// The pass proper: raw bytes (nothing behind a Ctrl-Z) become the loaded text at into, which is never
// longer, so into may be from itself. Carriage returns are dropped. Returns the length stored.
size_t normalise(const uint8_t* from, size_t raw, uint8_t* into) {
  // Counted in locals, so that they stay in registers and cache.
  uint32_t bytes[256] = {};
  uint32_t dotted[DURATION_ROWS] = {};
  int last = lastDurationLetter;
  const uint8_t* end = from + raw;
  uint8_t* to = into;
  const uint8_t* searched = into;  // the stored text before this is searched for duration letters
  while (from < end) {
    uint8_t c = *from++;
    uint8_t marks = LOAD_TABLE.marks[c];
    if (marks) {
      if (marks & MARK_RETURN) continue;
      if (marks & MARK_COMMENT) {
        auto* lineEnd = static_cast<const uint8_t*>(std::memchr(from, LINE_END, size_t(end - from)));
        conPutChar('.');
        if (!lineEnd) break;  // the comment ran to the end of the file: nothing stands for it
        from = lineEnd + 1;
        *to++ = LINE_END;
        continue;
      }
      if (marks & MARK_LINE) conPutChar('.');
      if (marks & MARK_DOT) {
        last = lastLetterIn(searched, to, last);
        searched = to;
        ++dotted[last];
      }
    }
    ++bytes[c];
    *to++ = LOAD_TABLE.stored[c];
  }
  keepCounts(bytes, dotted, lastLetterIn(searched, to, last));
  return size_t(to - into);
}

}  // namespace

long loadSourceText(ByteReader read, void* context, uint8_t* buffer, size_t capacity) {
  size_t room = capacity - 2;  // the line end in front and the end marker behind
  size_t raw = 0;
  for (;;) {
    int c = read(context);
    if (c == -2) return -1;
    if (c < 0 || raw == room) break;  // a file that grew while it was read keeps what fits
    buffer[1 + raw++] = uint8_t(c);
  }
  return long(normalise(buffer + 1, raw, buffer + 1));
}

long loadSourceFile(HostFile* file, uint8_t* buffer, size_t capacity) {
  size_t room = capacity - 2;
  size_t raw = 0;
  for (;;) {
    uint8_t beyond;  // a byte past the room: the file grew while it was read
    bool full = raw == room;
    long got = hostReadBytes(file, full ? &beyond : buffer + 1 + raw, full ? 1 : room - raw);
    if (got < 0) return -1;
    if (got == 0 || full) break;
    raw += size_t(got);
  }
  return long(normalise(buffer + 1, raw, buffer + 1));
}

int loadSourceFromMemory(const uint8_t* data, size_t length) {
  sourceText = static_cast<uint8_t*>(hostAlloc(length + 2));
  if (!sourceText) return 0;
  resetLoadCounts();
  sourceText[0] = LINE_END;
  // Read as a DOS text file is read: nothing from a Ctrl-Z on (the pass drops the carriage returns).
  auto* stop = static_cast<const uint8_t*>(length ? std::memchr(data, 26, length) : nullptr);
  size_t raw = stop ? size_t(stop - data) : length;
  sourceEnd = uint32_t(normalise(data, raw, sourceText + 1) + 1);
  sourceText[sourceEnd] = END_MARKER;
  return 1;
}
