// Durations: the current duration. Notes, rests and articulation are placed by the interpreter's
// inline commands (notation/inline_commands.h).
#pragma once

#include <cstdint>

/// The length of the following notes and rests in ticks; shared by all voices.
extern int16_t currentDuration;
