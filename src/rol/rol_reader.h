// The ROL reader: the bytes of any version 0.4 ROL file into one plain model of the song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

constexpr int ROL_VOICE_COUNT = 11;
constexpr int ROL_MELODIC_VOICES = 9;      // what a player reads in melodic mode
constexpr int ROL_INSTRUMENT_NAME = 9;     // 8 characters and a NUL

/// A note or rest in file order; its start is the sum of the ticks before it.
struct RolNote {
  int16_t number;  // 0 a rest, else a note number (60 = middle C)
  int16_t ticks;   // 0 .. 32767
};

/// A tempo multiplier, volume (0 .. 1) or pitch factor (0 .. 2, 1 = unbent) from time on.
struct RolValueEvent {
  int16_t time;
  float value;  // as stored: may be anything a float holds
};

struct RolInstrumentEvent {
  int16_t time;
  char name[ROL_INSTRUMENT_NAME];  // always NUL-terminated
};

/// A list read from the file: count items (0 when the file holds none).
template <typename T>
struct RolList {
  std::unique_ptr<T[]> items;
  uint16_t count = 0;
  const T* begin() const { return items.get(); }
  const T* end() const { return items.get() + count; }
};

/// Gives list room for count items (its old ones dropped); false, with the list empty, when the memory
/// cannot be had.
template <typename T>
bool sizeRolList(RolList<T>& list, uint16_t count) {
  list.count = 0;
  list.items.reset(count == 0 ? nullptr : new (std::nothrow) T[count]);
  if (count != 0 && !list.items) return false;
  list.count = count;
  return true;
}

struct RolVoice {
  int16_t totalTicks = 0;  // the note track's total as stored: where the voice ends, 0 when empty
  RolList<RolNote> notes;  // records up to the one whose ticks reach totalTicks
  RolList<RolInstrumentEvent> instruments;
  RolList<RolValueEvent> volumes;
  RolList<RolValueEvent> pitches;
};

struct RolModel {
  char signature[40] = {};       // NUL-terminated: byte 39 is forced to 0
  uint16_t ticksPerBeat = 0;
  int16_t beatsPerMeasure = 0;
  bool percussive = false;       // mode byte 0: voices 7 to 11 (6 .. 10 here) are the drums
  float basicTempo = 0;          // beats per minute
  RolList<RolValueEvent> tempos; // multipliers of basicTempo
  int voiceCount = 0;            // voices read: 11 in percussive mode, else 9
  RolVoice voices[ROL_VOICE_COUNT];
  int16_t totalTicks = 0;        // the longest voice: the song plays ticks 0 .. totalTicks - 1
};

/// Why a file could not be read: a message and the offset in the file where reading stopped.
struct RolReadError {
  char message[96];
  size_t offset;
};

/// Reads a ROL file of size bytes into song (which must be fresh). Reads as ROL players do: the
/// four 15-byte track names and the header's voice lengths are skipped, and bytes after the last
/// voice read are left alone. Refuses, with *error filled in, a file whose version is not 0.4,
/// that ends inside a record, whose counts promise more records than it holds, or whose note track
/// has a negative total or note ticks. Returns true when song holds the whole file.
bool readRol(const uint8_t* data, size_t size, RolModel& song, RolReadError& error);
