// The duration scale of whole texts, counted by the loading pass.
#include "pipeline/duration_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pipeline/loader.h"
#include "host/script_backend.h"
#include "notation/voice_tracks.h"

namespace {

using Ticks = std::array<int, DURATION_ROWS>;  // W H Q I S T X

Ticks scaleOf(const std::string& text) {
  scriptBackendInstall();
  EXPECT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
  freeVoiceBuffers();  // releases the SourceBuffer
  computeDurationScale();
  Ticks ticks;
  for (int row = 0; row < DURATION_ROWS; ++row) ticks[row] = durationScale[row].ticks;
  return ticks;
}

TEST(DurationScale, WholeTexts) {
  struct Case {
    const char* text;
    Ticks ticks;
  };
  const Case cases[] = {
      {"W1", {1, 0, 0, 0, 0, 0, 0}},
      {"H1 W2", {2, 1, 0, 0, 0, 0, 0}},
      {"Q1", {4, 2, 1, 0, 0, 0, 0}},
      {"q1 i2", {8, 4, 2, 1, 0, 0, 0}},
      {"S1", {16, 8, 4, 2, 1, 0, 0}},
      {"T1", {32, 16, 8, 4, 2, 1, 0}},
      {"X1", {64, 32, 16, 8, 4, 2, 1}},
      {"W1 :", {3, 0, 0, 0, 0, 0, 0}},
      {"H: 1", {6, 3, 0, 0, 0, 0, 0}},
      {"Q:1 I2", {24, 12, 6, 3, 0, 0, 0}},
      {"S:1", {48, 24, 12, 6, 3, 0, 0}},
      {"T:1", {96, 48, 24, 12, 6, 3, 0}},
      {"X:1", {192, 96, 48, 24, 12, 6, 3}},
      {"Q1 I.2", {16, 8, 4, 2, 1, 0, 0}},       // a dotted shortest letter: one row finer
      {"Q.1 I2", {8, 4, 2, 1, 0, 0, 0}},        // a dotted longer letter changes nothing
      {"X.1", {128, 64, 32, 16, 8, 4, 2}},      // below X: X is two units
      {"X.:1", {384, 192, 96, 48, 24, 12, 6}},
      {"X.1'", {192, 96, 48, 24, 12, 6, 3}},    // an articulation mark ignores the dot
      {"W1\"", {192, 96, 48, 24, 12, 6, 3}},
      {"W1,", {1, 0, 0, 0, 0, 0, 0}},           // the comma does not count
      {"H1 / X.' : in a comment\n", {2, 1, 0, 0, 0, 0, 0}},
      {"MQ 1", {4, 2, 1, 0, 0, 0, 0}},          // a letter in a label counts
      {"1 2 $", {0, 0, 0, 0, 0, 0, 0}},         // no duration letter: every letter has 0 ticks
      {". Q1", {4, 2, 1, 0, 0, 0, 0}},          // a dot before any letter is charged to W
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scaleOf(c.text), c.ticks);
  }
}

TEST(DurationScale, NoBuildInheritsTheLetterSeenLast) {
  scaleOf("Q1");
  // Were Q still the letter seen last, the dot would be charged to it and halve the unit.
  EXPECT_EQ(scaleOf(". Q1"), (Ticks{4, 2, 1, 0, 0, 0, 0}));
}

}  // namespace
