// The "Build .ROL file" command: load, interpret, write, release.
#pragma once

#include <cstdint>

struct HostFile;

/// The joined path of the source file (shared with "Edit file").
extern char sourcePath[256];

/// Host paths taken as they stand, for names from a command line; null members: the configuration's
/// DOS paths. source: read in place of the configured source file ("-" for standard input; a pipe or
/// FIFO is read to its end). outputDir: the folder of the .ROL, whose name is still matched ignoring case.
struct LiteralPaths {
  const char* source;
  const char* outputDir;
};
extern LiteralPaths literalPaths;

/// Opens the .ROL file called name for writing: in the configured output directory (joined and mapped
/// as DOS paths are), or in literalPaths.outputDir. Null on failure.
HostFile* openSongOutput(const char* name);

/// True when the last buildSong wrote its .ROL file whole; false after any failure or text error.
extern bool songWritten;

/// Runs one complete build of the configured source: 0 when the interpreter ran (with or without an
/// error in the text), -1 when the source cannot be opened or read or the note buffers cannot be had,
/// -2 when the SourceBuffer cannot be had. Everything is released on every path. The source is never
/// replaced by the .ROL, whatever their names: the output then fails to open. hostLastFailure tells the
/// path and the reason of a file that failed.
int16_t buildSong();
