// Durations, rests and articulation: the current duration and the placing of notes.
#pragma once

#include <cstdint>

/// The length of the following notes and rests in ticks; shared by all voices.
extern int16_t currentDuration;

/// Places note number n in the current voice with the articulation or tie mark behind it (CmdResult).
int placeNote(int16_t n);

// Handlers of the interpreter loop (CmdResult).
int cmdDurationLetter();  // W H Q I S T X, with . and :
int cmdRest();            // $
