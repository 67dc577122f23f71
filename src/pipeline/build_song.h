// The "Build .ROL file" command: load, interpret, write, release.
#pragma once

#include <cstdint>

/// The joined path of the source file (shared with "Edit file").
extern char sourcePath[256];

/// True when the last buildSong wrote its .ROL file whole; false after any failure or text error.
extern bool songWritten;

/// Runs one complete build of the configured source: 0 when the interpreter ran (with or without an
/// error in the text), -1 when the source cannot be opened or read or the note buffers cannot be had,
/// -2 when the SourceBuffer cannot be had. Everything is released on every path.
int16_t buildSong();
