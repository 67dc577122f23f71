// Durations: the current duration. Notes, rests and articulation are placed by the interpreter's
// inline commands (notation/inline_commands.h).
#pragma once

#include <cstdint>

#include "notation/voice_tracks.h"

/// The length of the following notes and rests in ticks; shared by all voices.
extern int16_t currentDuration;

namespace duration_rules {
/// A duration with . behind its letter, and with : (16-bit: the product wraps first).
inline int16_t dotted(int16_t ticks) { return wrap16(wrap16(ticks * 3) / 2); }
inline int16_t triplet(int16_t ticks) { return wrap16(wrap16(ticks * 2) / 3); }
}  // namespace duration_rules
