// A libFuzzer target: the ROL reader on arbitrary bytes, and the MIDI writer on every song it reads.
//
// A read past the input or a write past the MIDI buffer is the sanitizers' to find. Beyond that a song
// read whole must hold what its counts promised, and its MIDI file must be sound: a header chunk and
// as many track chunks as it says, their lengths filling the file exactly, every track ending in an
// end-of-track event, and the tempo track ending at the song's last tick.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "midi/smf_writer.h"
#include "rol/rol_reader.h"

namespace {

[[noreturn]] void fault(const char* what, size_t at = 0) {
  std::fprintf(stderr, "rol fault: %s (at %zu)\n", what, at);
  std::abort();
}

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The sum of a track's delta times, or faults when its events do not end in end-of-track. Channel
// events may leave out a status byte the event before gave (running status; a meta event ends it).
uint32_t trackTicks(const uint8_t* p, size_t length) {
  size_t at = 0;
  uint32_t ticks = 0;
  uint8_t running = 0;
  for (;;) {
    uint32_t delta = 0;
    int bytes = 0;
    do {
      if (at >= length || ++bytes > 4) fault("delta time runs past the track", at);
      delta = delta << 7 | (p[at] & 0x7F);
    } while (p[at++] & 0x80);
    ticks += delta;
    if (at >= length) fault("track ends after a delta time", at);
    uint8_t status = p[at];
    if (status < 0x80) {
      if (running == 0) fault("data byte without a running status", at);
      status = running;
    } else {
      ++at;
    }
    if (status == 0xFF) {
      running = 0;
      if (at + 2 > length) fault("meta event cut", at);
      uint8_t type = p[at];
      size_t size = p[at + 1];
      at += 2 + size;
      if (at > length) fault("meta event runs past the track", at);
      if (type == 0x2F) {
        if (at != length) fault("bytes after end-of-track", at);
        return ticks;
      }
    } else if (status >= 0x80 && status < 0xF0) {
      running = status;
      size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      for (size_t i = 0; i < data; ++i)
        if (at + i >= length || p[at + i] >= 0x80) fault("data byte missing", at);
      at += data;
    } else {
      fault("unknown status byte", at);
    }
  }
}

void checkMidi(const MidiFile& midi, const RolModel& song) {
  const uint8_t* p = midi.bytes.get();
  if (midi.size < 14 || be32(p) != 0x4D546864 || be32(p + 4) != 6) fault("no header chunk");
  size_t tracks = size_t(p[10]) << 8 | p[11];
  if ((p[12] << 8 | p[13]) != song.ticksPerBeat) fault("division is not the ticks per beat");
  size_t at = 14;
  for (size_t t = 0; t < tracks; ++t) {
    if (midi.size - at < 8 || be32(p + at) != 0x4D54726B) fault("track chunk missing", at);
    size_t length = be32(p + at + 4);
    at += 8;
    if (midi.size - at < length) fault("track runs past the file", at);
    uint32_t ticks = trackTicks(p + at, length);
    if (ticks > uint32_t(song.totalTicks)) fault("track ends after the song", at);
    if (t == 0 && ticks != uint32_t(song.totalTicks)) fault("tempo track does not end with the song", at);
    at += length;
  }
  if (at != midi.size) fault("bytes after the last track", at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RolModel song;
  RolReadError error;
  if (!readRol(data, size, song, error)) {
    if (error.offset > size || error.message[0] == 0) fault("error without message or offset", error.offset);
    return 0;
  }
  for (int v = 0; v < song.voiceCount; ++v) {
    const RolVoice& voice = song.voices[v];
    long sum = 0;
    for (const RolNote& n : voice.notes) sum += n.ticks;
    if (voice.totalTicks > 0 && (voice.notes.count == 0 || sum < voice.totalTicks)) fault("notes short of the total");
  }
  MidiFile midi;
  char message[96];
  if (rolToMidi(song, midi, nullptr, message, sizeof message)) checkMidi(midi, song);
  return 0;
}
