// Test support: run a text through the real loading pass, song reset and interpreter, on the script backend.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pipeline/build_song.h"
#include "tests/support/recorded_reports.h"

/// Loads text as a build does and runs interpretLoadedSong, the reports recorded afresh: the
/// interpreter's result (0 or -1), or -2 when memory ran out. The song stays in memory until
/// releaseSong (or the next interpretText).
int interpretText(const std::string& text);
/// The (noteNumber, ticks) events of a voice (0..10).
std::vector<std::pair<int, int>> voiceEvents(int voice);

/// Row 19 of the error display when the marker stands in column (0-based), trailing blanks trimmed.
std::string markerRow(int column);
/// The column (0-based) of the marker on row 19, or -1 when there is none.
int markerColumn();

/// A fixture that installs the script backend and the recording listener, and releases the song after
/// each case.
class SongTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};
