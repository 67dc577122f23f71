// The command probe: it sees the commands of its range one by one and leaves the song as it was.
#include "notation/command_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "pipeline/source_buffer.h"
#include "tests/support/song_fixture.h"

namespace {

std::vector<uint32_t> seenBefore, seenAfter;
void before(uint32_t position) { seenBefore.push_back(position); }
void after(uint32_t position) { seenAfter.push_back(position); }

std::string example(const char* name) {
  std::ifstream in(std::string(SCORIX_SOURCE_DIR) + "/examples/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::vector<std::pair<int, int>>> allVoices() {
  std::vector<std::vector<std::pair<int, int>>> voices;
  for (int v = 0; v < VOICE_COUNT; ++v) voices.push_back(voiceEvents(v));
  return voices;
}

class CommandProbeTest : public SongTest {
protected:
  void TearDown() override {
    commandProbe = nullptr;
    seenBefore.clear();
    seenAfter.clear();
    SongTest::TearDown();
  }
};

TEST_F(CommandProbeTest, EveryCommandOfTheRangeOnceAPassTheSongUnchanged) {
  for (const char* name : {"minuet.scx", "groove.scx", "ode.scx", "round.scx"}) {
    SCOPED_TRACE(name);
    std::string text = example(name);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(interpretText(text), 0);
    auto plain = allVoices();
    releaseSong();

    const CommandProbe everything = {1, UINT32_MAX - 1, before, after};
    commandProbe = &everything;
    ASSERT_EQ(interpretText(text), 0);
    commandProbe = nullptr;
    EXPECT_EQ(allVoices(), plain);
    // A repeat is seen after the commands of its part, so only the sets agree.
    std::sort(seenBefore.begin(), seenBefore.end());
    std::sort(seenAfter.begin(), seenAfter.end());
    EXPECT_EQ(seenBefore, seenAfter);
    EXPECT_GT(seenBefore.size(), 100u);
    releaseSong();
    seenBefore.clear();
    seenAfter.clear();
  }
}

TEST_F(CommandProbeTest, OutsideItsRangeOnlyTheCommandsOfTheTable) {
  // Positions from 1: "Q1 2 M3 4 (V1=1) 5" has M at 6, ( at 11; the range 8..10 holds the space the
  // label swallows, the note 4 and a space.
  const CommandProbe probe = {8, 10, before, after};
  commandProbe = &probe;
  ASSERT_EQ(interpretText("Q1 2 M3 4 (V1=1) 5"), 0);
  EXPECT_EQ(seenBefore, (std::vector<uint32_t>{6, 9, 10, 11}));
  EXPECT_EQ(seenAfter, seenBefore);
}

TEST_F(CommandProbeTest, AFailingCommandIsNotSeenAfter) {
  const CommandProbe probe = {1, UINT32_MAX - 1, before, after};
  commandProbe = &probe;
  ASSERT_EQ(interpretText("Q1 K3 2"), -1);
  EXPECT_EQ(seenBefore, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(seenAfter, (std::vector<uint32_t>{1, 2, 3}));
}

}  // namespace
