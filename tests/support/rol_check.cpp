// Test support: checkRolFile, a strict reader of the ROL layout.
#include "tests/support/rol_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Checks a song file in one forward pass over a cursor that the header, tempo events and eleven
// voices share. Each step returns false on a fault, and the && chains and loop conditions then
// stop the walk, so later steps never read from a misplaced cursor. The voice lengths read from
// the header are carried along and compared with the totals in the voice tracks.
struct Reader {
  const uint8_t* data;
  size_t length;
  size_t at;
  std::string fault;

  // Keeps only the first fault, with the cursor's offset, which for a record is its start and not
  // the bad field. Returning false lets callers write "return fail(...)".
  bool fail(const char* what) {
    if (fault.empty()) {
      char text[160];
      std::snprintf(text, sizeof text, "%s at offset %zu", what, at);
      fault = text;
    }
    return false;
  }
  // The cursor moves only over bytes already checked here, so at never exceeds length and the
  // unsigned subtraction cannot wrap.
  bool need(size_t n) { return length - at >= n || fail("file ends early"); }
  // Does no bounds check; call need first. The cast restores the sign: bytes FF FF give -1.
  int16_t i16(size_t offset) const { return int16_t(data[offset] | data[offset + 1] << 8); }
  float f32(size_t offset) const {
    uint32_t bits = uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
                    uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool readI16(int16_t& value) {
    if (!need(2)) return false;
    value = i16(at);
    at += 2;
    return true;
  }
  // A 15-byte track name: the expected text and its NUL at the start.
  bool trackName(const char* text) {
    if (!need(15)) return false;
    size_t n = std::strlen(text);
    // Comparing the NUL too makes "Pitch 1" refuse "Pitch 10". Bytes after the NUL are not
    // compared.
    if (std::memcmp(data + at, text, n + 1) != 0) return fail("wrong track name");
    at += 15;
    return true;
  }
  bool count(int16_t& value) {
    if (!readI16(value)) return false;
    return value >= 1 || fail("event count below 1");
  }
  // count records of 6 bytes (time, float) with values in low .. high.
  bool floatRecords(int n, float low, float high) {
    for (int i = 0; i < n; ++i) {
      if (!need(6)) return false;
      float value = f32(at + 2);
      if (!std::isfinite(value) || value < low || value > high) return fail("value out of range");
      at += 6;
    }
    return true;
  }
};

// Works with absolute offsets, so the single need(201) covers them all; the cursor stays at 0
// until the end, and header faults are therefore reported at offset 0.
bool header(Reader& r, int16_t lengths[11]) {
  if (!r.need(201)) return false;
  const uint8_t* d = r.data;
  if (r.i16(0) != 0 || r.i16(2) != 4) return r.fail("wrong version");
  if (!std::memchr(d + 4, 0, 40)) return r.fail("signature without NUL");
  if (d[52] != 0) return r.fail("reserved byte 52 not zero");
  if (d[53] > 1) return r.fail("mode byte neither 0 nor 1");
  for (int v = 0; v < 11; ++v) lengths[v] = r.i16(54 + 2 * v);
  for (size_t i = 76; i < 182; ++i)
    if (d[i] != 0) return r.fail("reserved area not zero");
  static const uint8_t TEMPO[15] = {'T', 'e', 'm', 'p', 'o'};
  if (std::memcmp(d + 182, TEMPO, 15) != 0) return r.fail("wrong tempo track name");
  float tempo = r.f32(197);
  if (!std::isfinite(tempo) || tempo <= 0) return r.fail("basic tempo not a positive number");
  r.at = 201;
  return true;
}

bool noteTrack(Reader& r, int v, int16_t headerLength) {
  char name[16];
  // The width of 2 pads with a blank: voice 3 is "Voice  3" with two blanks, voice 10 is "Voice
  // 10". Volume and Pitch names are unpadded.
  std::snprintf(name, sizeof name, "Voice %2d", v);
  int16_t total;
  if (!r.trackName(name) || !r.readI16(total)) return false;
  if (total < 0) return r.fail("negative total ticks");
  if (total != headerLength) return r.fail("total ticks differ from the header's voice length");
  long sum = 0;
  // A total of 0 reads no note records. With total 8, notes of 4 and 4 end the loop exactly; 4 and
  // 6 reach 10 and fail below.
  while (sum < total) {  // where a player stops reading notes
    if (!r.need(4)) return false;
    int16_t note = r.i16(r.at), ticks = r.i16(r.at + 2);
    if (note < 0 || note > 127) return r.fail("note number out of 0..127");
    if (ticks < 0) return r.fail("negative note length");
    sum += ticks;
    r.at += 4;
  }
  if (sum != total) return r.fail("note lengths pass the total ticks");
  std::snprintf(name, sizeof name, "Instrument %2d", v);
  return r.trackName(name);
}

bool voice(Reader& r, int v, int16_t headerLength) {
  if (!noteTrack(r, v, headerLength)) return false;
  int16_t n;
  if (!r.count(n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!r.need(14)) return false;
    // The 14 bytes are a 2-byte field, which is not checked, a 9-byte name at 2..10 and filler at
    // 11..13.
    if (!std::memchr(r.data + r.at + 2, 0, 9)) return r.fail("instrument name without NUL");
    if (r.data[r.at + 11] || r.data[r.at + 12] || r.data[r.at + 13])
      return r.fail("instrument record filler not zero");
    r.at += 14;
  }
  char name[16];
  std::snprintf(name, sizeof name, "Volume %d", v);
  if (!r.trackName(name) || !r.count(n) || !r.floatRecords(n, 0.0f, 1.0f)) return false;
  std::snprintf(name, sizeof name, "Pitch %d", v);
  return r.trackName(name) && r.count(n) && r.floatRecords(n, 0.0f, 2.0f);
}

}  // namespace

std::string checkRolFile(const uint8_t* data, size_t length) {
  Reader r{data, length, 0, ""};
  int16_t lengths[11];
  int16_t tempos;
  bool ok = header(r, lengths) && r.count(tempos) && r.floatRecords(tempos, 0.01f, 10.0f);
  for (int v = 0; ok && v < 11; ++v) ok = voice(r, v, lengths[v]);
  if (ok && r.at != length) r.fail("bytes after the last pitch track");
  return r.fault;
}
