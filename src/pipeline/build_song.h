// The "Build .ROL file" command: load, interpret, write, release. Every build runs this sequence: the
// menu's, scorix-build's, the tests', the fuzzer's and the benchmark's.
#pragma once

#include <cstddef>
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

/// The path of the .ROL file called name: in the configured output directory, a DOS path (joinPath),
/// or the host path in literalPaths.outputDir (mapNameIn). 0 when it does not fit size bytes.
int songOutputPath(const char* name, char* path, size_t size);
/// Opens the .ROL file called name for writing, at songOutputPath. Null on failure.
HostFile* openSongOutput(const char* name);

/// True when the last build wrote its .ROL file whole; false after any failure or text error.
extern bool songWritten;

/// Runs one complete build of the configured source: 0 when the interpreter ran (with or without an
/// error in the text), -1 when the source cannot be opened or read or the note buffers cannot be had,
/// -2 when the SourceBuffer cannot be had. Everything is released on every path. The source is never
/// replaced by the .ROL, whatever their names: the output then fails to open, until the next build
/// (so also when the .ROL is placed after the build). hostLastFailure tells the
/// path and the reason of a file that failed.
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
