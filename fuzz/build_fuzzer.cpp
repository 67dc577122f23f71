// A libFuzzer target: a whole build on arbitrary bytes, from the loading pass to the bytes of the .ROL.
//
// Each input is built on the script backend, the .ROL kept in memory: once as it is, then (unless it
// ran long) with every character interpreted through the command table, which must come to the same
// screen, bytes and error; with one allocation failing and with one write cut short, at points chosen
// from the input's own hash among those the first build made; from a file by the menu's build; and
// once more as it is.
// After every build nothing may stay allocated or open, and a .ROL that the writer calls whole must
// read back as a sound file; the build from the file must come to the same error or the same bytes,
// and the last build must end as the first did, screen and bytes, whatever the failed builds left.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pipeline/build_song.h"
#include "pipeline/diagnostics.h"
#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "rol/rol_writer.h"
#include "shell/config.h"
#include "tests/support/rol_check.h"

namespace {

char workDir[] = "/dev/shm/scorix-fuzz-XXXXXX";  // memory, where there is such a place
char fallbackDir[] = "/tmp/scorix-fuzz-XXXXXX";
const char* madeDir = nullptr;

[[noreturn]] void fault(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "build fault: %s %s\n", what, detail.c_str());
  std::abort();
}

// Under the sanitizers and the fuzzer's counters a build runs some twenty times slower than a release
// build, so a song that takes the whole bound of 16,777,216 characters would pass the one-second limit
// of an input. The build therefore starts with the bound's count already high, leaving it this many
// characters: the bound is met and handled the same way, only sooner, and mutations of a song that
// meets it cost the fuzzer little.
constexpr uint32_t BUDGET = 1 << 17;
// The fault builds repeat the first; one that came near the bound would triple the time of an input.
constexpr uint32_t FAULT_BUILDS_UP_TO = BUDGET / 8;

struct Outcome {
  long allocations;
  long writes;
  uint32_t interpreted;
  std::string screen;
  std::string rol;
  const char* error;
  uint32_t errorAt;
};

// Nothing held, nothing open; the .ROL kept, if any, as it was written and sound.
std::string keptRol(bool written) {
  if (hostLiveAllocations() != 0) fault("blocks left allocated:", std::to_string(hostLiveAllocations()));
  if (hostOpenFileCount() != 0) fault("files left open:", std::to_string(hostOpenFileCount()));
  size_t length = 0;
  const unsigned char* rol = hostMemoryOutput(&length);
  if (written && !rol) fault("the writer reported success and no file was kept");
  if (!written && rol) fault("a file was kept after the writer failed");
  if (!rol) return "";
  std::string why = checkRolFile(rol, length);
  if (!why.empty()) fault("unsound .ROL:", why);
  return std::string(reinterpret_cast<const char*>(rol), length);
}

// The last error in the text of a build, as the listener of scorix-build would receive it.
const char* lastError = nullptr;
uint32_t lastErrorAt = 0;
void recordError(uint32_t position, const char* message) {
  lastError = message;
  lastErrorAt = position;
}
const BuildListener RECORDER = {.textError = recordError};

Outcome build(const uint8_t* data, size_t size, long failAllocation, long failWrite, bool byTable = false) {
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  hostWriteToMemory(true);
  long allocationsBefore = hostAllocationCount();
  long writesBefore = hostWriteCount();
  hostFailAllocationAt(failAllocation);
  hostFailWriteAt(failWrite);
  lastError = nullptr;

  songWritten = false;
  interpretedChars = MAX_INTERPRETED_CHARS - BUDGET;
  interpretByTableOnly = byTable;
  if (loadSourceFromMemory(data, size) == LOAD_DONE)
    buildLoadedSong(MAX_INTERPRETED_CHARS - BUDGET);
  else
    releaseSong();
  interpretByTableOnly = false;
  uint32_t interpreted = interpretedChars - (MAX_INTERPRETED_CHARS - BUDGET);

  hostFailAllocationAt(0);
  hostFailWriteAt(0);
  std::string rol = keptRol(songWritten);
  return Outcome{hostAllocationCount() - allocationsBefore, hostWriteCount() - writesBefore, interpreted,
                 screenTextUtf8(), rol, lastError, lastErrorAt};
}

// The same song as the menu builds it: from a file, read as a DOS text file is read.
void fileBuild(const uint8_t* data, size_t size, const Outcome& first) {
  FILE* file = std::fopen("FUZZ.TXT", "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) fault("no source file");
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  hostWriteToMemory(true);
  lastError = nullptr;
  buildSong();
  std::string rol = keptRol(songWritten);
  if (rol != first.rol) fault("the build from the file wrote other bytes");
  if (lastError != first.error || (lastError && lastErrorAt != first.errorAt))
    fault("the build from the file ended otherwise:", lastError ? lastError : "no error");
}

uint64_t hashOf(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

void removeWorkDir() {
  if (chdir("/") == 0) {
    unlink((std::string(madeDir) + "/FUZZ.TXT").c_str());
    rmdir(madeDir);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The .ROL never reaches the disk, but its name is still mapped: in a directory of our own, which
  // holds the source of the build from a file.
  madeDir = mkdtemp(workDir) ? workDir : mkdtemp(fallbackDir);
  if (!madeDir || chdir(madeDir) != 0) fault("no private directory");
  std::atexit(removeWorkDir);
  initRolHeader();
  buildListener = &RECORDER;
  std::strcpy(config.sourceName, "FUZZ.TXT");
  std::strcpy(config.inputDir, ".");
  std::strcpy(config.outputDir, ".");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Outcome first = build(data, size, 0, 0);
  if (first.interpreted > FAULT_BUILDS_UP_TO) return 0;
  Outcome byTable = build(data, size, 0, 0, true);
  if (byTable.screen != first.screen) fault("the build by the table alone shows otherwise:", byTable.screen);
  if (byTable.rol != first.rol) fault("the build by the table alone wrote other bytes");
  if (byTable.error != first.error || byTable.errorAt != first.errorAt)
    fault("the build by the table alone ended otherwise:", byTable.error ? byTable.error : "no error");
  uint64_t h = hashOf(data, size);
  if (first.allocations > 0) build(data, size, 1 + long(h % uint64_t(first.allocations)), 0);
  if (first.writes > 0) build(data, size, 0, 1 + long((h >> 32) % uint64_t(first.writes)));
  fileBuild(data, size, first);
  Outcome again = build(data, size, 0, 0);
  if (again.screen != first.screen) fault("a build depends on the builds before it: the screen", again.screen);
  if (again.rol != first.rol) fault("a build depends on the builds before it: the .ROL");
  return 0;
}
