// Measure labels through the build itself: the batch build, run in memory, reports each M command.
#include "player/song_labels.h"

#include "host/files.h"
#include "pipeline/batch_build.h"
#include "pipeline/build_song.h"
#include "pipeline/diagnostics.h"
#include "rol/rol_header.h"

namespace {

// Collects measure labels by running a whole build with a listener swapped in, then turns a
// label's tick into a bar number. The callbacks carry no context argument, so they reach the
// caller's list and the first error through these two variables, which serve one build at a time.
SongLabels* collecting = nullptr;
std::string firstError;

void onMeasureStart(const char* label, int tick) {
  if (collecting) collecting->emplace_back(label, tick);
}
void onTextError(uint32_t, const char* message) {
  if (firstError.empty()) firstError = message;
}
void onFailure(const char* message) {
  if (firstError.empty()) firstError = message;
}

const BuildListener LABEL_LISTENER = {
    .textError = onTextError, .failure = onFailure, .measureStart = onMeasureStart};

}  // namespace

bool readSongLabels(const std::string& path, SongLabels& labels, std::string& error) {
  if (!setUpBatchBuild(path, ".")) {
    error = path + ": path too long";
    return false;
  }
  labels.clear();
  collecting = &labels;
  firstError.clear();
  // The caller's own listener is put back after the build.
  const BuildListener* before = buildListener;
  buildListener = &LABEL_LISTENER;
  initRolHeader();
  // Must come before buildSong, or the build would write its song to disk.
  hostWriteToMemory(true);
  buildSong();
  hostWriteToMemory(false);
  buildListener = before;
  collecting = nullptr;
  if (!songWritten) {
    error = path + ": " + (firstError.empty() ? std::string("the source does not build") : firstError);
    return false;
  }
  return true;
}

bool findLabel(const SongLabels& labels, const std::string& label, int ticksPerBar, int& bar) {
  if (ticksPerBar <= 0) return false;
  for (const auto& [text, tick] : labels)
    if (text == label) {
      // Bars count from 1: with 24 ticks a bar, tick 48 gives 48 / 24 + 1 = 3.
      bar = tick / ticksPerBar + 1;
      return true;
    }
  return false;
}
