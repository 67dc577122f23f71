// What the player needs of a ROL song besides the sound: bar length, voices, note records to silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int ROL_VOICES = 11;

/// The parts of a ROL file the player reads itself, in the layout and by the rules AdPlug reads it.
struct RolSong {
  std::vector<uint8_t> bytes;    // the whole file
  int ticksPerBeat = 0;          // header offset 44
  int beatsPerMeasure = 0;       // header offset 46
  bool percussive = false;       // mode byte 0: 11 voices are read, else 9
  int totalTicks = 0;            // the largest note-track total of the voices read
  std::vector<uint32_t> noteRecords[ROL_VOICES];  // file offset of each note record, per voice index
};

/// Reads the header and the note tracks of bytes into song; false with a reason when the bytes are not a
/// ROL file AdPlug can read.
bool readRolSong(std::vector<uint8_t> bytes, RolSong& song, std::string& error);

/// Voices the song plays: 9 in melodic mode, 11 in percussive mode.
int voicesRead(const RolSong& song);

/// Ticks of one bar (ticksPerBeat times beatsPerMeasure); 0 when the header leaves either unset.
int ticksPerBar(const RolSong& song);

/// The file's bytes with every note of the voices whose bit is clear in keep (bit 0 = voice 1) turned
/// into a rest of the same length, so the timing stays and only the kept voices sound.
std::vector<uint8_t> keepVoices(const RolSong& song, unsigned keep);
