// "Edit file", "Play song" and "Shell to DOS": the terminal handed to another program and taken back.
#include "shell/external.h"

#include <cstring>

#include "pipeline/build_song.h"
#include "host/console.h"
#include "host/files.h"
#include "host/programs.h"
#include "shell/config.h"
#include "shell/ui.h"

namespace {

constexpr size_t HOST_ARGUMENT_BYTES = 1024;

// The play name is the source name up to its first dot and ".rol"; the longest source name (127
// characters, no dot) still fits whole, and so does the longest directory joined in front of it.
constexpr size_t PLAY_NAME_BYTES = CONFIG_FIELD_BYTES + 4;
constexpr size_t PLAY_PATH_BYTES = CONFIG_FIELD_BYTES + PLAY_NAME_BYTES;

void showFailure(const char* message) {
  conClearScreen();
  showAt(20, 10, message);
  pressAnyKey();
}

// The child is handed the host's spelling of the DOS path, so SONG.rol finds SONG.ROL.
int runOnPath(const char* program, const char* dosPath) {
  char hostPath[HOST_ARGUMENT_BYTES];
  if (!mapDosPath(dosPath, hostPath, sizeof hostPath)) return PROGRAM_NOT_STARTED;
  const char* args[] = {program, hostPath, nullptr};
  return runProgram(program, args);
}

void formPlayName(char* playName) {
  const void* end = std::memchr(config.sourceName, 0, CONFIG_FIELD_BYTES - 1);
  size_t n = end ? size_t(static_cast<const char*>(end) - config.sourceName) : CONFIG_FIELD_BYTES - 1;
  const char* dot = static_cast<const char*>(std::memchr(config.sourceName, '.', n));
  if (dot) n = size_t(dot - config.sourceName);
  std::memcpy(playName, config.sourceName, n);
  std::memcpy(playName + n, ".rol", 5);
}

}  // namespace

int editSource() {
  if (config.editorName[0] == 0) {
    showFailure("No default editor is defined");
    return -1;
  }
  if (config.sourceName[0] == 0 && promptSourceName() != 0) return -1;
  joinPath(config.inputDir, config.sourceName, sourcePath, sizeof sourcePath);
  conClearScreen();
  if (runOnPath(config.editorName, sourcePath) == PROGRAM_NOT_STARTED) {
    showFailure("Could not execute edit - please check defaults");
    return -2;
  }
  return 0;
}

int playSong() {
  if (config.playerName[0] == 0) {
    showFailure("No default player is defined");
    return -1;
  }
  if (config.sourceName[0] == 0 && promptSourceName() != 0) return -1;
  char playName[PLAY_NAME_BYTES];
  char playPath[PLAY_PATH_BYTES];
  formPlayName(playName);
  joinPath(config.outputDir, playName, playPath, sizeof playPath);
  conClearScreen();
  conPrintf("Playing %15s", playName);
  conWrite("\r\n");
  if (runOnPath(config.playerName, playPath) == PROGRAM_NOT_STARTED) {
    showFailure("Could not execute player - please check defaults");
    return -2;
  }
  return 0;
}

void shellToDos() {
  conClearScreen();
  stdoutWrite("Shelled to DOS\n");
  stdoutWrite("Type \"EXIT\" <RETURN> to return to Scorix\n");
  if (runCommandInterpreter() == PROGRAM_NOT_STARTED) {
    conClearScreen();
    stdoutWrite("Cannot shell to DOS.  Reason unknown.\n");
    pressAnyKey();
  }
}
