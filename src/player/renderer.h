// The song's sound, made in-process by AdPlug's ROL player and one of its OPL emulators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/rol_song.h"

constexpr int SAMPLE_RATE = 44100;
constexpr int CHANNELS = 2;  // every emulator renders interleaved stereo, 16-bit

/// The OPL emulators libadplug offers, by the names adplay gives them.
enum Emulator { EMULATOR_NUKED, EMULATOR_WOODY, EMULATOR_SATOH, EMULATOR_KEN };

/// The emulator named name ("nuked", "woody", "satoh", "ken"); false when there is none of that name.
bool emulatorByName(const std::string& name, Emulator& emulator);

/// What to play of a song: the range of ticks [fromTick, toTick), the voices, whether to repeat.
struct PlayRange {
  int fromTick = 0;
  int toTick = -1;       // -1: the end of the song
  unsigned keep = ~0u;   // bit 0 = voice 1; clear bits are silent
  bool loop = false;     // start the range again at its end, for ever
};

struct Renderer;
struct RendererDeleter {
  void operator()(Renderer* r) const;
};
using RendererPtr = std::unique_ptr<Renderer, RendererDeleter>;

/// Loads song (its voices silenced as range.keep says) with the bank file at bankPath into a new
/// renderer positioned at range.fromTick; null with a reason in error when AdPlug refuses the song.
RendererPtr openRenderer(const RolSong& song, const std::string& bankPath, Emulator emulator,
                         const PlayRange& range, std::string& error);

/// Fills out with up to frames stereo frames of the range; returns the count, 0 once the range has
/// been played (never with loop).
size_t renderFrames(Renderer& r, int16_t* out, size_t frames);

/// Seconds each tick of the song lasts, from tick 0 to the last tick the player plays.
const std::vector<double>& tickSeconds(const Renderer& r);

/// Frame, counted from the song's start, at which tick begins (tick may be the tick count: the end).
uint64_t tickStartFrame(const Renderer& r, int tick);

/// The tick sounding at frame (counted from the song's start); the last tick past the end.
int tickAtFrame(const Renderer& r, uint64_t frame);

/// Ticks of the range as played: [first, end).
int rangeFirstTick(const Renderer& r);
int rangeEndTick(const Renderer& r);
