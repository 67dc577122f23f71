// Reading a ROL file's header and note tracks for the player, and silencing voices in a copy of it.
#include "player/rol_song.h"

#include <cstring>

namespace {

constexpr size_t HEADER_BYTES = 201;
constexpr size_t NAME_FIELD = 15;

// A little-endian reader that fails, rather than reads past the end.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t pos;
  bool ok = true;

  bool has(size_t n) {
    if (pos + n > bytes.size()) ok = false;
    return ok;
  }
  int u16() {
    if (!has(2)) return 0;
    int v = bytes[pos] | bytes[pos + 1] << 8;
    pos += 2;
    return v;
  }
  int s16() { return int16_t(u16()); }
  void skip(size_t n) {
    if (has(n)) pos += n;
  }
};

int s16At(const std::vector<uint8_t>& bytes, size_t pos) { return int16_t(bytes[pos] | bytes[pos + 1] << 8); }

// Skips a track of (int16 time, float) events after its name.
void skipFloatTrack(Reader& in) {
  in.skip(NAME_FIELD);
  int count = in.u16();
  in.skip(size_t(count) * 6);
}

// One voice's four tracks, as AdPlug reads them: note records until their ticks reach the total.
void readVoice(Reader& in, RolSong& song, int voice) {
  in.skip(NAME_FIELD);
  int total = in.s16();
  if (total != 0) {
    int summed = 0;
    do {
      if (!in.has(4)) return;
      song.noteRecords[voice].push_back(uint32_t(in.pos));
      summed += s16At(in.bytes, in.pos + 2);
      in.pos += 4;
    } while (summed < total);
  }
  if (total > song.totalTicks) song.totalTicks = total;
  in.skip(NAME_FIELD);
  int instruments = in.u16();
  in.skip(size_t(instruments) * 14);
  skipFloatTrack(in);  // volume
  skipFloatTrack(in);  // pitch
}

}  // namespace

bool readRolSong(std::vector<uint8_t> bytes, RolSong& song, std::string& error) {
  song = RolSong{};
  song.bytes = std::move(bytes);
  const std::vector<uint8_t>& b = song.bytes;
  if (b.size() < HEADER_BYTES + 2 || s16At(b, 0) != 0 || s16At(b, 2) != 4) {
    error = "not a ROL file (no version 0.4 header)";
    return false;
  }
  song.ticksPerBeat = b[44] | b[45] << 8;
  song.beatsPerMeasure = s16At(b, 46);
  song.percussive = b[53] == 0;
  Reader in{b, HEADER_BYTES};
  int tempos = in.u16();
  in.skip(size_t(tempos) * 6);
  for (int v = 0; v < voicesRead(song) && in.ok; ++v) readVoice(in, song, v);
  if (!in.ok) {
    error = "the ROL file ends inside its tracks";
    return false;
  }
  return true;
}

int voicesRead(const RolSong& song) { return song.percussive ? ROL_VOICES : 9; }

int ticksPerBar(const RolSong& song) {
  if (song.ticksPerBeat <= 0 || song.beatsPerMeasure <= 0) return 0;
  return song.ticksPerBeat * song.beatsPerMeasure;
}

std::vector<uint8_t> keepVoices(const RolSong& song, unsigned keep) {
  std::vector<uint8_t> out = song.bytes;
  for (int v = 0; v < ROL_VOICES; ++v) {
    if (keep & (1u << v)) continue;
    for (uint32_t record : song.noteRecords[v]) out[record] = out[record + 1] = 0;  // note 0 is a rest
  }
  return out;
}
