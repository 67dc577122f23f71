// ROL files for the player's tests, packed little-endian field by field.
#include "tests/support/rol_bytes.h"

#include <cstring>

namespace {

// Builds a song file in memory by appending every field to one byte vector, so the order of the
// calls is the file layout. Packer puts the low byte first: i16(-2) appends 0xFE, 0xFF. The header
// and the voice tracks both take their tick totals from totalOf, which keeps the two equal.
struct Packer {
  std::vector<uint8_t> b;
  void u8(int v) { b.push_back(uint8_t(v)); }
  void i16(int v) {
    u8(v & 0xff);
    u8((v >> 8) & 0xff);
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    i16(int(v & 0xffff));
    i16(int(v >> 16));
  }
  // Pads with zeros up to n; text of n or more characters is cut and gets no NUL.
  void text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(i < s.size() ? s[i] : 0);
  }
};

int totalOf(const std::vector<std::pair<int, int>>& notes) {
  int total = 0;
  for (auto [number, ticks] : notes) total += ticks;
  return total;
}

}  // namespace

std::vector<uint8_t> melodicRol(const std::vector<std::vector<std::pair<int, int>>>& voices,
                                const std::string& instrument, int ticksPerBeat) {
  Packer r;
  auto notesOf = [&](int v) { return v < int(voices.size()) ? voices[v] : std::vector<std::pair<int, int>>{}; };
  r.i16(0);
  r.i16(4);
  r.text("TEST", 40);
  r.i16(ticksPerBeat);
  r.i16(4);   // beats per measure
  r.i16(48);
  r.i16(56);
  r.u8(0);
  r.u8(1);    // melodic
  // Eleven lengths are written however many voices are passed: past the end notesOf gives an empty
  // list, hence total 0 and no note records.
  for (int v = 0; v < 11; ++v) r.i16(totalOf(notesOf(v)));
  r.text("", 68 + 38);
  r.text("Tempo", 15);
  r.f32(120.0f);
  r.i16(1);
  r.i16(0);
  r.f32(1.0f);
  for (int v = 0; v < 11; ++v) {
    r.text("Voice", 15);
    r.i16(totalOf(notesOf(v)));
    for (auto [number, ticks] : notesOf(v)) {
      r.i16(number);
      r.i16(ticks);
    }
    r.text("Instrument", 15);
    r.i16(1);
    r.i16(0);
    r.text(instrument, 9);
    r.text("", 3);
    r.text("Volume", 15);
    r.i16(1);
    r.i16(0);
    r.f32(1.0f);
    r.text("Pitch", 15);
    r.i16(1);
    r.i16(0);
    r.f32(1.0f);
  }
  return r.b;
}
