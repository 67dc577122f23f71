// readRol: every count and offset checked against the bytes there are before anything is read.
#include "rol/rol_reader.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr size_t HEADER_BYTES = 201;
constexpr size_t TRACK_NAME_BYTES = 15;
constexpr size_t NOTE_BYTES = 4;
constexpr size_t VALUE_EVENT_BYTES = 6;
constexpr size_t INSTRUMENT_EVENT_BYTES = 14;  // time, 9-byte name, 3 filler bytes

constexpr size_t AT_MAJOR_VERSION = 0;
constexpr size_t AT_MINOR_VERSION = 2;
constexpr size_t AT_SIGNATURE = 4;
constexpr size_t AT_TICKS_PER_BEAT = 44;
constexpr size_t AT_BEATS_PER_MEASURE = 46;
constexpr size_t AT_VOICE_MODE = 53;
constexpr size_t AT_BASIC_TEMPO = 197;

static_assert(sizeof(RolSong::signature) == AT_TICKS_PER_BEAT - AT_SIGNATURE);
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t at;
  RolReadError* error;

  size_t left() const { return size - at; }

  bool fail(const char* format, int a = 0, int b = 0) {
    std::snprintf(error->message, sizeof error->message, format, a, b);
    error->offset = at;
    return false;
  }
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

template <typename T>
bool allocate(Cursor& c, RolList<T>& list, uint16_t count) {
  list.count = 0;
  if (count == 0) return true;
  list.items.reset(new (std::nothrow) T[count]);
  if (!list.items) return c.fail("not enough memory for %d records", count);
  list.count = count;
  return true;
}

// A count, then count records of recordBytes: the count is checked against the bytes left before
// anything is allocated, so a count that lies costs nothing.
bool readCount(Cursor& c, size_t recordBytes, uint16_t& count, const char* what, int voice) {
  if (!c.need(2, what, voice)) return false;
  count = c.u16();
  if (size_t(count) * recordBytes <= c.left()) return true;
  char format[96];
  std::snprintf(format, sizeof format, "%s: %%d records promised, the file holds %%d", what);
  int holds = int(c.left() / recordBytes);
  c.at -= 2;
  return c.fail(format, count, holds);
}

bool readValueEvents(Cursor& c, RolList<RolValueEvent>& list, const char* what, int voice = 0) {
  char label[48];
  std::snprintf(label, sizeof label, what, voice);
  uint16_t count;
  if (!readCount(c, VALUE_EVENT_BYTES, count, label, voice) || !allocate(c, list, count)) return false;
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

// The note records run until their ticks reach the total (at least one when the total is not 0).
bool readNotes(Cursor& c, RolVoice& v, int voice) {
  if (!skipName(c, "the name of voice %d", voice + 1)) return false;
  if (!c.need(2, "the note track of voice %d", voice + 1)) return false;
  v.totalTicks = c.i16();
  if (v.totalTicks < 0) {
    c.at -= 2;
    return c.fail("voice %d: total of %d ticks", voice + 1, v.totalTicks);
  }
  if (v.totalTicks == 0) return true;
  size_t first = c.at;
  int32_t sum = 0;
  size_t records = 0;
  while (sum < v.totalTicks) {
    if (!c.need(NOTE_BYTES, "the notes of voice %d", voice + 1)) return false;
    int16_t ticks = int16_t(c.data[c.at + 2] | c.data[c.at + 3] << 8);
    if (ticks < 0) return c.fail("voice %d: a note of %d ticks", voice + 1, ticks);
    sum += ticks;
    c.at += NOTE_BYTES;
    ++records;
  }
  // The ticks of at most 32,767 records with ticks of at least 1 reach any total but a 0-tick run;
  // the count must fit the list either way.
  if (records > std::numeric_limits<uint16_t>::max())
    return c.fail("voice %d: more than %d note records", voice + 1, std::numeric_limits<uint16_t>::max());
  c.at = first;
  if (!allocate(c, v.notes, uint16_t(records))) return false;
  for (RolNote* n = v.notes.items.get(); n != v.notes.items.get() + records; ++n) {
    n->number = c.i16();
    n->ticks = c.i16();
  }
  return true;
}

bool readInstruments(Cursor& c, RolVoice& v, int voice) {
  if (!skipName(c, "the instrument track name of voice %d", voice + 1)) return false;
  char label[48];
  std::snprintf(label, sizeof label, "the instruments of voice %d", voice + 1);
  uint16_t count;
  if (!readCount(c, INSTRUMENT_EVENT_BYTES, count, label, voice + 1) ||
      !allocate(c, v.instruments, count))
    return false;
  for (RolInstrumentEvent* e = v.instruments.items.get(); e != v.instruments.items.get() + count; ++e) {
    e->time = c.i16();
    std::memcpy(e->name, c.data + c.at, ROL_INSTRUMENT_NAME);
    e->name[ROL_INSTRUMENT_NAME - 1] = 0;
    c.at += INSTRUMENT_EVENT_BYTES - 2;
  }
  return true;
}

bool readVoice(Cursor& c, RolVoice& v, int voice) {
  return readNotes(c, v, voice) && readInstruments(c, v, voice) &&
         skipName(c, "the volume track name of voice %d", voice + 1) &&
         readValueEvents(c, v.volumes, "the volumes of voice %d", voice + 1) &&
         skipName(c, "the pitch track name of voice %d", voice + 1) &&
         readValueEvents(c, v.pitches, "the pitches of voice %d", voice + 1);
}

bool readHeader(Cursor& c, RolSong& song) {
  if (!c.need(HEADER_BYTES, "the header")) return false;
  c.at = AT_MAJOR_VERSION;
  int16_t major = c.i16();
  c.at = AT_MINOR_VERSION;
  int16_t minor = c.i16();
  if (major != 0 || minor != 4) {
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
  c.at = AT_BASIC_TEMPO;
  song.basicTempo = c.f32();
  song.voiceCount = song.percussive ? ROL_VOICES : ROL_MELODIC_VOICES;
  return true;
}

}  // namespace

bool readRol(const uint8_t* data, size_t size, RolSong& song, RolReadError& error) {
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
