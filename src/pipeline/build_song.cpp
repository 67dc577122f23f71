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

namespace {

// A message of the failure table: shown at its place (a BEL in it rings), handed on without its BEL,
// then the pause.
void showFailure(int16_t col, int16_t row, const char* shown) {
  showAt(col, row, shown);
  char message[64];
  size_t length = 0;
  for (const char* c = shown; *c && length + 1 < sizeof message; ++c)
    if (*c != '\a') message[length++] = *c;
  message[length] = 0;
  notifyFailure(message);
  pressAnyKey();
}

// The source read into the SourceBuffer. Returns 0 when it is loaded, else the build's status (the
// failure already shown, the source file closed; what was allocated is left for releaseSong).
int16_t loadSong() {
  HostFile* source = hostOpen(sourcePath, FILE_READ_TEXT);
  if (!source) {
    showFailure(30, 10, "Cannot open source file\a");
    return -1;
  }
  long length = hostFileLength(source);
  LoadResult loaded = loadSourceBytes(readHostText, source, length < 0 ? SIZE_MAX : size_t(length));
  hostClose(source);
  if (loaded == LOAD_NO_MEMORY) {
    showFailure(33, 10, "Memory allocation error");
    return -2;
  }
  if (loaded == LOAD_READ_FAILED) {
    showFailure(33, 10, "Error reading source file");
    return -1;
  }
  return 0;
}

}  // namespace

int16_t interpretLoadedSong(uint32_t charactersBefore) {
  songWritten = false;
  if (allocateVoiceBuffers() != 0) {
    conClearScreen();
    showFailure(33, 10, "\aError allocating space for buffers");
    return -2;
  }
  resetSongState();
  interpretedChars = charactersBefore;
  conClearScreen();
  conGotoXY(1, 1);
  return runInterpreter(0, sourceEnd);
}

// Closes the file before saying it is written: the .ROL is in place only once it is closed.
void writeInterpretedSong() {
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

void releaseSong() {
  freeEventLists();
  freeVoiceBuffers();
}

int16_t buildLoadedSong(uint32_t charactersBefore) {
  int16_t status = interpretLoadedSong(charactersBefore);
  if (status == -1)
    conReadKey();
  else if (status == 0)
    writeInterpretedSong();
  releaseSong();
  return status == -2 ? -1 : 0;
}

int16_t buildSong() {
  songWritten = false;
  joinPath(config.inputDir, config.sourceName, sourcePath, sizeof sourcePath);
  int16_t status = loadSong();
  if (status != 0) {
    releaseSong();
    return status;
  }
  return buildLoadedSong();
}
