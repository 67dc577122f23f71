// The loading pass: upper case, tabs to spaces, comments to line ends, and the marks counted.
#include "pipeline/loader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pipeline/duration_scale.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/dos_text.h"
#include "host/memory.h"

long readMemoryText(void* context, uint8_t* into, size_t size) {
  MemoryText& text = *static_cast<MemoryText*>(context);
  size_t stored = 0;
  while (stored == 0 && !text.ended && text.next < text.length) {
    size_t count = text.length - text.next < size ? text.length - text.next : size;
    const uint8_t* from = text.data + text.next;
    DosTextTaken taken = takeDosText(from, from + count, into);
    text.next += size_t(taken.next - from);
    text.ended = taken.ended;
    stored = taken.stored;  // a run of nothing but carriage returns reads on
  }
  return long(stored);
}

long readHostText(void* file, uint8_t* into, size_t size) {
  return hostReadBytes(static_cast<HostFile*>(file), into, size);
}

namespace {

void resetLoadCounts() {
  for (DurationEntry& row : durationScale) row = DurationEntry{};
  articulationCount = 0;
  tripletCount = 0;
  lastDurationLetter = ROW_W;
}

// The loading pass looks each byte up once: the byte to store (upper case, a tab as a space), and
// whether it is one of the rare bytes that need more (a line end, a comment, a full stop). Letters and
// marks are counted as bytes and summed at the end, and the duration letter a full stop is charged to
// is looked for backwards from the stop, only when a stop comes: a branch or a table walk per byte
// would cost more than the rest of the pass.
constexpr uint8_t NO_ROW = DURATION_ROWS;
enum : uint8_t { MARK_DOT = 1, MARK_LINE = 2, MARK_COMMENT = 4 };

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
  t.marks[uint8_t('.')] = MARK_DOT;
  t.marks[uint8_t('/')] = MARK_COMMENT;
  for (uint8_t row = 0; row < DURATION_ROWS; ++row) t.row[uint8_t(DURATION_LETTERS[row])] = row;
  return t;
}

constexpr LoadTable LOAD_TABLE = makeLoadTable();

void addCount(uint16_t& shared, uint32_t more) {
  uint32_t sum = shared + more;
  shared = uint16_t(sum > 0xFFFF ? 0xFFFF : sum);  // a count that wrapped to 0 would hide a letter
}

// bytes: how often each byte was loaded; dotted: the full stops charged to each letter.
void keepCounts(const uint32_t* bytes, const uint32_t* dotted, int last) {
  for (int row = 0; row < DURATION_ROWS; ++row) {
    uint8_t upper = uint8_t(DURATION_LETTERS[row]);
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

#if defined(__SSE2__)
// Sixteen bytes at a time: the text goes to upper case with its tabs as spaces, the bytes the duration
// scale needs are counted in byte lanes, and only line ends and full stops are looked at one by one.
class Blocks {
 public:
  static constexpr char COUNTED[] = "WHQISTX'\":";
  static constexpr int KINDS = sizeof COUNTED - 1;

  // Handles the 16 bytes at from, which hold no comment, into to (which may
  // be from itself, or before it).
  void take(const uint8_t* from, uint8_t* to, const uint8_t*& searched, int& last, uint32_t* dotted) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // 'a'..'z' moved to the bottom of the signed range, so that one signed compare finds them.
    const __m128i lower =
        _mm_cmplt_epi8(_mm_sub_epi8(raw, _mm_set1_epi8(char('a' + 128))), _mm_set1_epi8(char(-128 + 26)));
    __m128i stored = _mm_sub_epi8(raw, _mm_and_si128(lower, _mm_set1_epi8(32)));
    const __m128i tab = _mm_cmpeq_epi8(raw, _mm_set1_epi8(9));
    stored = _mm_or_si128(_mm_andnot_si128(tab, stored), _mm_and_si128(tab, _mm_set1_epi8(' ')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), stored);
#pragma GCC unroll 16
    for (int k = 0; k < KINDS; ++k)
      lanes_[k] = _mm_sub_epi8(lanes_[k], _mm_cmpeq_epi8(stored, _mm_set1_epi8(COUNTED[k])));
    if (++blocks_ == 255) flush();  // a lane holds 255 at most

    for (unsigned lines = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, _mm_set1_epi8(LINE_END))));
         lines; lines &= lines - 1)
      conPutChar('.');
    for (unsigned stops = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(raw, _mm_set1_epi8('.')))); stops;
         stops &= stops - 1) {
      uint8_t* stop = to + __builtin_ctz(stops);
      last = lastLetterIn(searched, stop, last);
      searched = stop;
      ++dotted[last];
    }
  }

  // Adds what the lanes counted to the byte counts of the pass.
  void addTo(uint32_t* bytes) {
    flush();
    for (int k = 0; k < KINDS; ++k) bytes[uint8_t(COUNTED[k])] += totals_[k];
  }

 private:
  void flush() {
    for (int k = 0; k < KINDS; ++k) {
      __m128i sums = _mm_sad_epu8(lanes_[k], _mm_setzero_si128());
      totals_[k] += uint32_t(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
      lanes_[k] = _mm_setzero_si128();
    }
    blocks_ = 0;
  }

  __m128i lanes_[KINDS] = {};
  uint32_t totals_[KINDS] = {};
  int blocks_ = 0;
};

bool holdsComment(const uint8_t* from) {
  const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(raw, _mm_set1_epi8('/'))) != 0;
}
#endif

// The pass proper: the text as DOS text mode read it becomes the loaded text at into, which is never
// longer, so into may be from itself. Returns the length stored.
size_t normalise(const uint8_t* from, size_t raw, uint8_t* into) {
  // Counted in locals, so that they stay in registers and cache.
  uint32_t bytes[256] = {};
  uint32_t dotted[DURATION_ROWS] = {};
  int last = lastDurationLetter;
  const uint8_t* end = from + raw;
  uint8_t* to = into;
  const uint8_t* searched = into;  // the stored text before this is searched for duration letters
  // One byte at a time up to stop, or past it when a comment runs on.
  auto oneByOne = [&](const uint8_t* stop) {
    while (from < stop) {
      uint8_t c = *from++;
      uint8_t marks = LOAD_TABLE.marks[c];
      if (marks) {
        if (marks & MARK_COMMENT) {
          auto* lineEnd = static_cast<const uint8_t*>(std::memchr(from, LINE_END, size_t(end - from)));
          conPutChar('.');
          if (!lineEnd) {  // the comment ran to the end of the file: nothing stands for it
            from = end;
            return;
          }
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
  };
#if defined(__SSE2__)
  Blocks blocks;
  while (end - from >= 16) {
    if (holdsComment(from)) {
      oneByOne(from + 16);
      continue;
    }
    blocks.take(from, to, searched, last, dotted);
    from += 16;
    to += 16;
  }
  blocks.addTo(bytes);
#endif
  oneByOne(end);
  keepCounts(bytes, dotted, lastLetterIn(searched, to, last));
  return size_t(to - into);
}

}  // namespace

LoadResult loadSourceBytes(TextReader read, void* context, size_t length) {
  conClearScreen();
  conWrite("Allocating space for text file\r\n");
  // Positions are 32-bit: a text too long for them is as unloadable as one too long for memory.
  if (length > UINT32_MAX - 2) return LOAD_NO_MEMORY;
  sourceText = static_cast<uint8_t*>(hostAlloc(length + 2));
  if (!sourceText) return LOAD_NO_MEMORY;
  resetLoadCounts();
  conWrite("Reading and analysing input code\r\n");
  sourceText[0] = LINE_END;
  size_t raw = 0;
  for (;;) {
    uint8_t beyond;  // a byte past the room: the text grew while it was read
    bool full = raw == length;
    long got = read(context, full ? &beyond : sourceText + 1 + raw, full ? 1 : length - raw);
    if (got < 0) return LOAD_READ_FAILED;
    if (got == 0 || full) break;
    raw += size_t(got);
  }
  sourceEnd = uint32_t(normalise(sourceText + 1, raw, sourceText + 1) + 1);
  sourceText[sourceEnd] = END_MARKER;
  conWrite("Done");
  return LOAD_DONE;
}

LoadResult loadSourceFromMemory(const uint8_t* data, size_t length) {
  MemoryText text{data, length, 0, false};
  return loadSourceBytes(readMemoryText, &text, length);
}
