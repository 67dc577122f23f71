// Test support: interpretText and the SongTest fixture.
#include "tests/support/song_fixture.h"

#include <cstring>

#include "pipeline/build_song.h"
#include "pipeline/diagnostics.h"
#include "pipeline/loader.h"
#include "host/files.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "shell/config.h"
#include "notation/voice_tracks.h"
#include "tests/support/recorded_reports.h"

// Runs a text held in memory through the loader and then either the interpreter alone or the whole
// build, and turns the results into values a test can compare. The state is global (song,
// recorder, screen, config), so each run first releases the previous song. interpretText only
// clears the recorder; SongTest::SetUp is what installs it.
int interpretText(const std::string& text) {
  releaseSong();
  clearReports();
  if (loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()) != LOAD_DONE)
    return -2;
  return interpretLoadedSong();
}

BuiltText buildText(const std::string& text, bool byTableOnly) {
  releaseSong();
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  recordReports();
  hostWriteToMemory(true);
  std::strcpy(config.sourceName, "SONG.TXT");
  std::strcpy(config.outputDir, ".");
  interpretByTableOnly = byTableOnly;
  // Stays -2 when loading fails, since the build is then not run.
  int status = -2;
  if (loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()) == LOAD_DONE)
    status = buildLoadedSong();
  else
    releaseSong();
  interpretByTableOnly = false;
  size_t length = 0;
  const unsigned char* rol = hostMemoryOutput(&length);
  // Copies the output and reports into built before memory output is switched off.
  BuiltText built{status, songWritten, screenTextUtf8(),
                  rol ? std::string(reinterpret_cast<const char*>(rol), length) : "", reports()};
  hostWriteToMemory(false);
  return built;
}

std::vector<std::pair<int, int>> voiceEvents(int voice) {
  std::vector<std::pair<int, int>> events;
  const VoiceTrack& track = voiceTracks[voice];
  // Stops before noteEnd; a null notes pointer gives an empty list.
  for (const NoteEvent* e = track.notes; e && e != track.noteEnd; ++e)
    events.emplace_back(int(e->noteNumber), int(e->ticks));
  return events;
}

std::string markerRow(int column) { return std::string(size_t(column), ' ') + char(251); }

int markerColumn() {
  size_t at = screenRow(19).find(char(251));
  return at == std::string::npos ? -1 : int(at);
}

void SongTest::SetUp() {
  scriptBackendInstall();
  recordReports();
}
// Detaches the listener so that later tests do not report into this recorder.
void SongTest::TearDown() {
  releaseSong();
  buildListener = nullptr;
}
