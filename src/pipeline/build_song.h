// The "Build .ROL file" command: load, interpret, write, release. Every build runs this sequence: the
// menu's, scorix-build's, the tests', the fuzzer's and the benchmark's.
#pragma once

#include <cstdint>

/// The joined path of the source file (shared with "Edit file").
extern char sourcePath[256];

/// True when the last build wrote its .ROL file whole; false after any failure or text error.
extern bool songWritten;

/// Runs one complete build of the configured source: 0 when the interpreter ran (with or without an
/// error in the text), -1 when the source cannot be opened or read or the note buffers cannot be had,
/// -2 when the SourceBuffer cannot be had. Everything is released on every path.
int16_t buildSong();

/// The build of a song loaded by loadSourceBytes: interpretLoadedSong, then writeInterpretedSong or,
/// after an error in the text, a key; then releaseSong. 0, or -1 when the note buffers cannot be had.
int16_t buildLoadedSong(uint32_t charactersBefore = 0);
/// Allocates the note buffers, resets the song state, clears the screen and runs the interpreter over
/// the whole loaded text: 0 after a normal end, -1 after an error in the text (shown), -2 when the note
/// buffers cannot be had (shown, with its pause). songWritten is false after it. charactersBefore:
/// where interpretedChars starts, 0 but for a fuzzer that meets the bound of a build sooner.
int16_t interpretLoadedSong(uint32_t charactersBefore = 0);
/// Writes the .ROL of the interpreted song and closes it, shows the outcome and waits for a key;
/// songWritten tells whether the file is in place.
void writeInterpretedSong();
/// Releases the event lists, the note buffers and the SourceBuffer; safe on partial state.
void releaseSong();
