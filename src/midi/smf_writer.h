// The Standard MIDI File writer: a song read from a ROL file as a type 1 MIDI file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct RolModel;

/// The General MIDI drum keys of percussive mode's voices 7 to 11 (bass drum, snare, tom, cymbal,
/// hi-hat), played on channel 10.
constexpr uint8_t GM_DRUM_KEYS[5] = {36, 38, 45, 49, 42};
/// The velocity of the notes of melodic voices; their loudness is controller 7.
constexpr uint8_t MELODIC_VELOCITY = 100;
/// The pitch bend range, in semitones, set by RPN 0: a ROL pitch factor of 0 .. 2 bends a voice
/// by one semitone down or up in ROL players.
constexpr uint8_t BEND_RANGE_SEMITONES = 1;

struct MidiFile {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

/// Called with each warning of a conversion, such as an instrument with no program.
using MidiWarning = void (*)(const char* message);

/// The General MIDI program (0 .. 127) of an instrument name: our bank's names (in program order),
/// the usual AdLib names, or a name whose stem before its trailing digits is one of ours; -1 when
/// none fits. Letter case is ignored.
int gmProgram(const char* instrument);

/// Converts song to a type 1 MIDI file: a tempo track (tempo, time signature), then a track per voice
/// that sounds a note, the division being the song's ticks per beat. Timed as ROL players play: an
/// event counts only while event times rise, and nothing at or after the song's end. Returns false,
/// with a message in error, when the song cannot be one (no notes, ticks per beat outside 1 ..
/// 32767, no memory).
bool rolToMidi(const RolModel& song, MidiFile& out, MidiWarning warn, char* error, size_t errorSize);
