// The DOS text rule, applied to runs of bytes.
#include "host/dos_text.h"

#include <cstring>

// Splits the bytes into runs at carriage returns and seeks a Ctrl-Z only inside the current run,
// so one behind a return is found on a later pass.
DosTextTaken takeDosText(const uint8_t* from, const uint8_t* end, uint8_t* to) {
  DosTextTaken taken{0, from, false};
  while (from < end) {
    const void* cr = std::memchr(from, DOS_RETURN, size_t(end - from));
    const uint8_t* stop = cr ? static_cast<const uint8_t*>(cr) : end;
    if (const void* eof = std::memchr(from, DOS_TEXT_END, size_t(stop - from))) {
      stop = static_cast<const uint8_t*>(eof);
      taken.ended = true;
    }
    // In place, a run may overlap its new position once a return was dropped, hence memmove.
    if (to + taken.stored != from) std::memmove(to + taken.stored, from, size_t(stop - from));
    taken.stored += size_t(stop - from);
    from = stop;
    if (taken.ended) break;
    if (from < end) ++from;  // the carriage return
  }
  taken.next = from;
  return taken;
}
