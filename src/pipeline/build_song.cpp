// buildSong: open and load the source, interpret it, write the .ROL, release everything.
#include "pipeline/build_song.h"

#include <cstdint>

#include "pipeline/diagnostics.h"
#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_writer.h"
#include "shell/config.h"
#include "shell/ui.h"

char sourcePath[256];
bool songWritten = false;
LiteralPaths literalPaths = {nullptr, nullptr};

namespace {

// A message of the failure table: shown at its place, handed on, then the pause.
void showFailure(int16_t col, int16_t row, const char* shown, const char* message) {
  showAt(col, row, shown);
  notifyFailure(message);
  pressAnyKey();
}

// Everything up to the interpreter: the source read into the SourceBuffer and the voices allocated.
// Returns 0 when the song is ready, else the build's status (the failure already shown, the source
// file closed; what was allocated is left for the caller to release).
int16_t loadSong() {
  HostFile* source = literalPaths.source ? hostOpenStream(literalPaths.source) : hostOpen(sourcePath, FILE_READ_TEXT);
  hostKeepUnreplaced(source);
  if (!source) {
    showFailure(30, 10, "Cannot open source file\a", "Cannot open source file");
    return -1;
  }
  long length = hostFileLength(source);
  conClearScreen();
  conWrite("Allocating space for text file\r\n");
  // Positions are 32-bit: a file too long for them is as unloadable as one too long for memory.
  if (length >= 0 && uint64_t(length) + 2 <= UINT32_MAX)
    sourceText = static_cast<uint8_t*>(hostAlloc(size_t(length) + 2));
  if (!sourceText) {
    hostClose(source);
    showFailure(33, 10, "Memory allocation error", "Memory allocation error");
    return -2;
  }
  resetLoadCounts();
  conWrite("Reading and analysing input code\r\n");
  sourceText[0] = LINE_END;
  long stored = loadSourceFile(source, sourceText, size_t(length) + 2);
  hostClose(source);
  if (stored < 0) {
    showFailure(33, 10, "Error reading source file", "Error reading source file");
    return -1;
  }
  conWrite("Done");
  sourceEnd = uint32_t(stored + 1);
  sourceText[sourceEnd] = END_MARKER;

  if (allocateVoiceBuffers() != 0) {
    conClearScreen();
    showFailure(33, 10, "\aError allocating space for buffers", "Error allocating space for buffers");
    return -1;
  }
  return 0;
}

// Writes the song and closes the file before saying so: the .ROL is in place only once it is closed.
void writeSong() {
  HostFile* output = nullptr;
  int written = writeRol(&output);
  if (output && !hostClose(output) && written) {
    showAt(1, 20, "Error closing output file");
    notifyFailure("Error closing output file");
    written = 0;
  }
  if (written) showAt(1, 22, "No errors detected");
  songWritten = written != 0;
  pressAnyKey();
}

}  // namespace

HostFile* openSongOutput(const char* name) {
  if (!literalPaths.outputDir) {
    char path[2 * CONFIG_FIELD_BYTES];
    joinPath(config.outputDir, name, path, sizeof path);
    return hostOpen(path, FILE_WRITE_BINARY);
  }
  char path[4096];
  if (!mapNameIn(literalPaths.outputDir, name, path, sizeof path)) return nullptr;
  return hostOpenHostPath(path, FILE_WRITE_BINARY);
}

int16_t buildSong() {
  songWritten = false;
  hostClearFailure();
  joinPath(config.inputDir, config.sourceName, sourcePath, sizeof sourcePath);
  int16_t status = loadSong();
  if (status == 0) {
    resetSongState();
    conClearScreen();
    conGotoXY(1, 1);
    if (runInterpreter(0, sourceEnd) == -1)
      conReadKey();
    else
      writeSong();
  }
  hostKeepUnreplaced(nullptr);
  freeEventLists();
  freeVoiceBuffers();
  return status;
}
