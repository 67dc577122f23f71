// scorix-build: the batch compiler. The menu's build, run for each file on the script backend.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/build_song.h"
#include "pipeline/diagnostics.h"
#include "pipeline/source_buffer.h"
#include "host/cp437.h"
#include "host/script_backend.h"
#include "rol/rol_header.h"
#include "shell/config.h"

namespace {

const char USAGE[] = "usage: scorix-build [-o DIR] [--screen] FILE...\n";

const char* currentFile = "";
bool reported = false;            // a diagnostic besides warnings was written for this file
SourceLine lastLine = FIRST_SOURCE_LINE;  // the line found last in this file, to count on from

SourceLine lineAt(uint32_t position) { return lastLine = sourceLineAt(position, lastLine); }

void textError(uint32_t position, const char* message) {
  SourceLine line = lineAt(position);
  uint32_t column = (position > sourceEnd ? sourceEnd : position) - line.start + 1;
  std::string text(reinterpret_cast<const char*>(sourceText) + line.start, line.end - line.start);
  std::fprintf(stderr, "%s:%u:%u: error: %s\n%s\n%s^\n", currentFile, line.number, column, message,
               cp437TextToUtf8(text).c_str(), std::string(column - 1, ' ').c_str());
  reported = true;
}

void measureWarning(uint32_t labelPosition, const char* label, bool isLong) {
  uint32_t number = labelPosition == 0 ? 1 : lineAt(labelPosition).number;
  std::fprintf(stderr, "%s:%u: warning: Measure %s is %s\n", currentFile, number,
               cp437TextToUtf8(label).c_str(), isLong ? "long" : "short");
}

void voiceWarning(int, const char* message) {
  std::fprintf(stderr, "%s: warning: %s\n", currentFile, message);
}

void failure(const char* message) {
  std::fprintf(stderr, "%s: error: %s\n", currentFile, cp437TextToUtf8(message).c_str());
  reported = true;
}

const BuildListener LISTENER = {textError, measureWarning, voiceWarning, failure};

// Copies text into a configuration field; false when it does not fit (limit characters at most).
bool setField(char* field, const std::string& text, size_t limit) {
  if (text.size() > limit) return false;
  std::memset(field, 0, CONFIG_FIELD_BYTES);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// One build of path into outputDir; true when its .ROL was written.
bool buildFile(const char* path, const std::string& outputDir, bool printScreen) {
  std::string name = path;
  std::string dir = ".";
  if (size_t slash = name.rfind('/'); slash != std::string::npos) {
    dir = slash == 0 ? "/" : name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  currentFile = path;
  // The fields are those of the menu's configuration: directories hold 126 characters, names 127.
  if (!setField(config.inputDir, dir, CONFIG_FIELD_BYTES - 2) ||
      !setField(config.sourceName, name, CONFIG_FIELD_BYTES - 1) ||
      !setField(config.outputDir, outputDir, CONFIG_FIELD_BYTES - 2)) {
    std::fprintf(stderr, "%s: error: Path too long\n", path);
    return false;
  }
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  reported = false;
  lastLine = FIRST_SOURCE_LINE;
  buildSong();
  if (printScreen) std::fputs(screenTextUtf8().c_str(), stdout);
  // A song refused without a message of its own still has to say why the exit status is 1.
  if (!songWritten && !reported) std::fprintf(stderr, "%s: error: No .ROL file written\n", path);
  return songWritten;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outputDir = ".";
  bool printScreen = false;
  std::vector<const char*> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(arg, "-o") == 0 && i + 1 < argc) {
      outputDir = argv[++i];
    } else if (options && std::strcmp(arg, "--screen") == 0) {
      printScreen = true;
    } else if (options && arg[0] == '-' && arg[1] != 0) {
      std::fputs(USAGE, stderr);
      return 1;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fputs(USAGE, stderr);
    return 1;
  }

  initRolHeader();
  buildListener = &LISTENER;
  bool allWritten = true;
  for (const char* file : files) allWritten = buildFile(file, outputDir, printScreen) && allWritten;
  std::fflush(stdout);
  return allWritten ? 0 : 1;
}
