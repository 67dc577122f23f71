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
/// What a whole build of a text leaves: its status, the screen it ends on, the .ROL bytes ("" when
/// none was written) and the reports the listener received.
struct BuiltText {
  int status;
  bool written;
  std::string screen;
  std::string rol;
  RecordedReports reports;
};
/// Runs the whole build of text in memory as a build of SONG.TXT does (loadSourceBytes and
/// buildLoadedSong, the .ROL kept in memory), every key answered; byTableOnly interprets every
/// character through the command table. Installs the recording listener.
BuiltText buildText(const std::string& text, bool byTableOnly = false);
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
