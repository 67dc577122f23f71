// The ROL writer: from the voice tracks and song settings to the bytes of a .ROL file.
#pragma once

#include <cstddef>

struct HostFile;
struct RolModel;

/// Writes the song into outputDir as the source name's stem with ".ROL". Returns 1 when the file was
/// written whole, 0 after a failure (its message shown). *output receives the open output file, or null
/// when none was opened; the caller closes it (which replaces the target only after whole writes).
int writeRol(HostFile** output);

/// The DOS path of the .ROL file writeRol writes for the configured source (output directory, the
/// source name's stem, ".ROL"); 0 when the name does not fit the signature field.
int rolOutputPath(char* path, size_t size);

/// While song is not null, every writeRol that writes its file whole also puts into *song what the
/// file holds, as readRol would read it back (ours is the model the writer just wrote from), and sets
/// *kept; *kept is false after a writeRol that failed or could not have the memory for the copy.
void keepWrittenSong(RolModel* song, bool* kept);
