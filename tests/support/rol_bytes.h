// ROL files made byte by byte for the player's tests, in the layout AdPlug reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// A melodic song (tempo 120, 4 beats a measure) whose voices 1, 2, ... play the given notes
/// [(number, ticks)], number 0 a rest, all on instrument.
std::vector<uint8_t> melodicRol(const std::vector<std::vector<std::pair<int, int>>>& voices,
                                const std::string& instrument, int ticksPerBeat = 4);
