// Songs that would run or grow without end: every one stops with its error, nothing left allocated.
#include <gtest/gtest.h>

#include <string>

#include "host/memory.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "tests/support/song_fixture.h"

namespace {

// Parts A to Z, each repeating the one before `times` times: part Z alone would play part A
// times^25 times. `lead` stands before part A and is read once.
std::string nestedRepeats(const std::string& partA, int times, const std::string& lead = "") {
  std::string text = lead + "PA" + partA;
  for (char part = 'B'; part <= 'Z'; ++part) {
    text += " P";
    text += part;
    for (int i = 0; i < times; ++i) {
      text += " R";
      text += char(part - 1);
    }
  }
  return text + "\n";
}

class RunawayTest : public SongTest {};

TEST_F(RunawayTest, EndsWithItsErrorAndReleasesEverything) {
  const std::string longLabel = " M" + std::string(2000, 'L') + " ";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty parts", nestedRepeats("", 4), "Song too long"},
      {"a rest that only lengthens", nestedRepeats(" $", 3, "Q"), "Song too long"},
      // Reading a label is reading characters, however few commands it takes.
      {"labels read again and again", nestedRepeats(longLabel, 3), "Song too long"},
      {"a change that takes no time", nestedRepeats(" (V1=0.5)", 3), "Song too long"},
      // A list that is full fails its statement as memory that runs out does: without a message.
      {"changes that pile up", nestedRepeats(" $ (V1=0.5) $ (V1=0.25)", 3, "Q"), ""},
      {"notes of no length", nestedRepeats(" 1", 3), "Too many notes"},
      {"notes", nestedRepeats(" 1 2", 3, "Q"), "Too many notes"},
      {"a voice past 65,536 events", std::string(MAX_VOICE_EVENTS + 1, '1'), "Too many notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptBackendInstall();
    scriptSetAutoAnswer(true);
    EXPECT_EQ(interpretText(c.text), -1);
    EXPECT_STREQ(recordedError() ? recordedError() : "", c.message);
    EXPECT_EQ(screenRowTrimmed(23), c.message);
    // The bound is what stops it, at once: no handler reads far past it.
    if (std::string(c.message) == "Song too long") {
      EXPECT_GT(interpretedChars, MAX_INTERPRETED_CHARS);
      EXPECT_LE(interpretedChars, MAX_INTERPRETED_CHARS + c.text.size());
    }
    for (int v = 0; v < VOICE_COUNT; ++v)
      EXPECT_LE(voiceTracks[v].noteEnd - voiceTracks[v].notes, MAX_VOICE_EVENTS);
    releaseSong();
    EXPECT_EQ(hostLiveAllocations(), 0);
  }
}

TEST_F(RunawayTest, WhatAStatementReadsCountsTowardsTheBound) {
  // A statement with the longest value there is, which pauses the build each time it is played.
  const std::string statement = "(V=0." + std::string(26, '5') + ")";
  const std::string text = nestedRepeats(statement, 3);
  scriptSetAutoAnswer(true);
  EXPECT_EQ(interpretText(text), -1);
  EXPECT_STREQ(recordedError(), "Song too long");
  EXPECT_LE(size_t(scriptKeyReads()), (MAX_INTERPRETED_CHARS + text.size()) / statement.size());
}

}  // namespace
