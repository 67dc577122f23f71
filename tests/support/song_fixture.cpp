// Test support: interpretText and the SongTest fixture.
#include "tests/support/song_fixture.h"

#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

int interpretText(const std::string& text) {
  releaseSong();
  if (!loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return -2;
  if (allocateVoiceBuffers() != 0) return -2;
  resetSongState();
  conClearScreen();
  conGotoXY(1, 1);
  return runInterpreter(0, sourceEnd);
}

void releaseSong() {
  freeEventLists();
  freeVoiceBuffers();
}

std::vector<std::pair<int, int>> voiceEvents(int voice) {
  std::vector<std::pair<int, int>> events;
  const VoiceTrack& track = voiceTracks[voice];
  for (const NoteEvent* e = track.notes; e && e != track.noteEnd; ++e)
    events.emplace_back(int(e->noteNumber), int(e->ticks));
  return events;
}

std::string markerRow(int column) { return std::string(size_t(column), ' ') + char(251); }

int markerColumn() {
  size_t at = screenRow(19).find(char(251));
  return at == std::string::npos ? -1 : int(at);
}

void SongTest::SetUp() { scriptBackendInstall(); }
void SongTest::TearDown() { releaseSong(); }
