// readRol: every count and offset checked against the bytes there are before anything is read.
#include "rol/rol_reader.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr size_t HEADER_BYTES = 201;
constexpr size_t TRACK_NAME_BYTES = 15;
constexpr size_t NOTE_BYTES = 4;
// A 2-byte time and a 4-byte float.
constexpr size_t VALUE_EVENT_BYTES = 6;
constexpr size_t INSTRUMENT_EVENT_BYTES = 14;  // time, 9-byte name, 3 filler bytes

constexpr size_t AT_MAJOR_VERSION = 0;
constexpr size_t AT_MINOR_VERSION = 2;
constexpr size_t AT_SIGNATURE = 4;
constexpr size_t AT_TICKS_PER_BEAT = 44;
constexpr size_t AT_BEATS_PER_MEASURE = 46;
constexpr size_t AT_VOICE_MODE = 53;
constexpr size_t AT_BASIC_TEMPO = 197;

// readHeader copies sizeof song.signature bytes, so the array must fill the gap between the two
// offsets, 44 - 4 = 40, and no more.
static_assert(sizeof(RolModel::signature) == AT_TICKS_PER_BEAT - AT_SIGNATURE);
// f32 copies the file's bits straight into a float, which gives the right value only for a 4-byte
// IEEE float.
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

// The reading position in the file's bytes. at must not pass size, or left() would wrap round to a
// huge number. u16, i16 and f32 check nothing themselves: the caller first makes sure of the bytes
// with need or readCount.
struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t at;
  RolReadError* error;

  size_t left() const { return size - at; }

  // The offset reported is wherever at stands, so callers that have already read the bad field
  // step back before they call. The result is false so that a caller can return it directly.
  bool fail(const char* format, int a = 0, int b = 0) {
    std::snprintf(error->message, sizeof error->message, format, a, b);
    error->offset = at;
    return false;
  }
  // what may hold a %d of its own. The first snprintf inserts it unread and fail then fills it in:
  // "the notes of voice %d" with voice 1 becomes "the file ends inside the notes of voice 1".
  // Without a %d the voice is an unused argument.
  bool need(size_t n, const char* what, int voice = 0) {
    if (left() >= n) return true;
    char format[80];
    std::snprintf(format, sizeof format, "the file ends inside %s", what);
    return fail(format, voice);
  }
  uint16_t u16() {
    uint16_t v = uint16_t(data[at] | unsigned(data[at + 1]) << 8);
    at += 2;
    return v;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  float f32() {
    uint32_t bits = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                    uint32_t(data[at + 3]) << 24;
    at += 4;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

// A count of 0 succeeds with no memory at all: the list is then a null pointer and a zero count.
template <typename T>
bool allocate(Cursor& c, RolList<T>& list, uint16_t count) {
  return sizeRolList(list, count) || c.fail("not enough memory for %d records", count);
}

// A count, then count records of recordBytes: the count is checked against the bytes left before
// anything is allocated, so a count that lies costs nothing. what names the list (its %d the voice).
bool readCount(Cursor& c, size_t recordBytes, uint16_t& count, const char* what, int voice) {
  if (!c.need(2, what, voice)) return false;
  count = c.u16();
  if (size_t(count) * recordBytes <= c.left()) return true;
  char label[48];
  // Two rounds of formatting: this one puts the voice into the label, the next turns each %%d into
  // the %d that fail fills with the two record counts.
  std::snprintf(label, sizeof label, what, voice);
  char format[96];
  std::snprintf(format, sizeof format, "%s: %%d records promised, the file holds %%d", label);
  int holds = int(c.left() / recordBytes);
  // Back over the count, so that the error's offset names the count and not the byte behind it.
  c.at -= 2;
  return c.fail(format, count, holds);
}

bool readValueEvents(Cursor& c, RolList<RolValueEvent>& list, const char* what, int voice = 0) {
  uint16_t count;
  if (!readCount(c, VALUE_EVENT_BYTES, count, what, voice) || !allocate(c, list, count)) return false;
  // readCount has found count * 6 bytes present, so the reads in the loop need no checks. With a
  // count of 0 both pointers are null and the loop does not run.
  for (RolValueEvent* e = list.items.get(); e != list.items.get() + count; ++e) {
    e->time = c.i16();
    e->value = c.f32();
  }
  return true;
}

bool skipName(Cursor& c, const char* what, int voice) {
  if (!c.need(TRACK_NAME_BYTES, what, voice)) return false;
  c.at += TRACK_NAME_BYTES;
  return true;
}

// The note records run until their ticks reach the total (at least one when the total is not 0). The
// first pass only sums the ticks, so it is the one that sees a negative tick: it carries their sign
// bits along and looks for the culprit only when there is one.
bool readNotes(Cursor& c, RolVoice& v, int voice) {
  // voice counts from 0 in the code and from 1 in the messages.
  if (!skipName(c, "the name of voice %d", voice + 1)) return false;
  if (!c.need(2, "the note track of voice %d", voice + 1)) return false;
  v.totalTicks = c.i16();
  if (v.totalTicks < 0) {
    c.at -= 2;
    return c.fail("voice %d: total of %d ticks", voice + 1, v.totalTicks);
  }
  // An empty voice has no note records: its instrument track name follows the total directly.
  if (v.totalTicks == 0) return true;
  const uint8_t* const first = c.data + c.at;
  // Rounded down to whole records: with 10 bytes left the loop may look at 8, so a record cut
  // short is not read.
  const uint8_t* const end = first + c.left() / NOTE_BYTES * NOTE_BYTES;
  const uint8_t* at = first;
  const int32_t total = v.totalTicks;
  int32_t sum = 0;
  int signs = 0;
  while (at != end) {
    const int16_t ticks = static_cast<int16_t>(at[2] | at[3] << 8);
    at += NOTE_BYTES;
    sum += ticks;
    signs |= ticks;
    if (sum >= total) break;
  }
  if (signs < 0) {
    // The loop needs no end test: signs is negative only when one of the records just passed has a
    // negative tick, so the search stops there at the latest. The offset reported is the start of
    // that record, not of its ticks.
    for (at = first; int16_t(at[2] | at[3] << 8) >= 0;) at += NOTE_BYTES;
    c.at = size_t(at - c.data);
    return c.fail("voice %d: a note of %d ticks", voice + 1, int16_t(at[2] | at[3] << 8));
  }
  c.at = size_t(at - c.data);
  // The first pass ended at end without reaching the total, so fewer than 4 bytes are left and
  // need is bound to fail: it is called for its message.
  if (sum < total) return c.need(NOTE_BYTES, "the notes of voice %d", voice + 1);
  const size_t records = size_t(at - first) / NOTE_BYTES;
  // The list's count has 16 bits. Only notes of 0 ticks can make so many records, as the total is
  // at most 32767.
  if (records > std::numeric_limits<uint16_t>::max())
    return c.fail("voice %d: more than %d note records", voice + 1, std::numeric_limits<uint16_t>::max());
  if (!allocate(c, v.notes, uint16_t(records))) return false;
  RolNote* n = v.notes.items.get();
  if constexpr (std::endian::native == std::endian::little && sizeof(RolNote) == NOTE_BYTES) {
    std::memcpy(n, first, records * NOTE_BYTES);  // the records are the model's own layout
  } else {
    for (const uint8_t* r = first; r != at; r += NOTE_BYTES, ++n)
      *n = RolNote{int16_t(r[0] | r[1] << 8), int16_t(r[2] | r[3] << 8)};
  }
  return true;
}

bool readInstruments(Cursor& c, RolVoice& v, int voice) {
  if (!skipName(c, "the instrument track name of voice %d", voice + 1)) return false;
  uint16_t count;
  if (!readCount(c, INSTRUMENT_EVENT_BYTES, count, "the instruments of voice %d", voice + 1) ||
      !allocate(c, v.instruments, count))
    return false;
  for (RolInstrumentEvent* e = v.instruments.items.get(); e != v.instruments.items.get() + count; ++e) {
    e->time = c.i16();
    std::memcpy(e->name, c.data + c.at, ROL_INSTRUMENT_NAME);
    // A name that fills all nine bytes loses its last one.
    e->name[ROL_INSTRUMENT_NAME - 1] = 0;
    // The time's 2 bytes are already behind the cursor: 12 more pass the name and the filler.
    c.at += INSTRUMENT_EVENT_BYTES - 2;
  }
  return true;
}

// The order is the file's own. Each track's length depends on its counts, so a track is found only
// by reading those before it, and && stops at the first failure with its error intact.
bool readVoice(Cursor& c, RolVoice& v, int voice) {
  return readNotes(c, v, voice) && readInstruments(c, v, voice) &&
         skipName(c, "the volume track name of voice %d", voice + 1) &&
         readValueEvents(c, v.volumes, "the volumes of voice %d", voice + 1) &&
         skipName(c, "the pitch track name of voice %d", voice + 1) &&
         readValueEvents(c, v.pitches, "the pitches of voice %d", voice + 1);
}

bool readHeader(Cursor& c, RolModel& song) {
  if (!c.need(HEADER_BYTES, "the header")) return false;
  c.at = AT_MAJOR_VERSION;
  int16_t major = c.i16();
  c.at = AT_MINOR_VERSION;
  int16_t minor = c.i16();
  if (major != 0 || minor != 4) {
    // A wrong version is a fault of the whole file, so the offset goes back to 0.
    c.at = 0;
    return c.fail("not a ROL file of version 0.4 (version %d.%d)", major, minor);
  }
  std::memcpy(song.signature, c.data + AT_SIGNATURE, sizeof song.signature);
  song.signature[sizeof song.signature - 1] = 0;
  c.at = AT_TICKS_PER_BEAT;
  song.ticksPerBeat = c.u16();
  c.at = AT_BEATS_PER_MEASURE;
  song.beatsPerMeasure = c.i16();
  song.percussive = c.data[AT_VOICE_MODE] == 0;
  // The tempo must be the last field read: 197 + 4 leaves the cursor at 201, where the tempo track
  // begins.
  c.at = AT_BASIC_TEMPO;
  song.basicTempo = c.f32();
  song.voiceCount = song.percussive ? ROL_VOICE_COUNT : ROL_MELODIC_VOICES;
  return true;
}

}  // namespace

// song must be fresh because totalTicks only grows here and an empty voice's notes are not
// cleared: values of an earlier song would remain. After a failure song holds whatever was read up
// to that point.
bool readRol(const uint8_t* data, size_t size, RolModel& song, RolReadError& error) {
  error.message[0] = 0;
  error.offset = 0;
  Cursor c{data, size, 0, &error};
  if (!readHeader(c, song) || !readValueEvents(c, song.tempos, "the tempo track")) return false;
  for (int v = 0; v < song.voiceCount; ++v) {
    if (!readVoice(c, song.voices[v], v)) return false;
    if (song.voices[v].totalTicks > song.totalTicks) song.totalTicks = song.voices[v].totalTicks;
  }
  return true;
}
