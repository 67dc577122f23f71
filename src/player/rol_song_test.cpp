// Reading a ROL file's bars and note tracks, refusing what is not one, silencing voices.
#include "player/rol_song.h"

#include <gtest/gtest.h>

#include "tests/support/rol_bytes.h"

namespace {

// Builds small melodic ROL files in memory and checks that readRolSong finds their bars and note
// records and refuses bytes that are no whole ROL file, then that keepVoices output reads back
// with the same lengths. The tests share these two voices, {note, ticks} pairs lasting 16 and 24
// ticks.
const std::vector<std::vector<std::pair<int, int>>> TWO_VOICES = {{{60, 8}, {0, 4}, {64, 4}},
                                                                  {{48, 16}, {50, 8}}};

TEST(RolSong, ReadsBarsTotalsAndNoteRecords) {
  RolSong song;
  std::string error;
  ASSERT_TRUE(readRolSong(melodicRol(TWO_VOICES, "piano1", 6), song, error)) << error;
  EXPECT_EQ(song.ticksPerBeat, 6);
  EXPECT_EQ(song.beatsPerMeasure, 4);
  EXPECT_EQ(ticksPerBar(song), 24);
  EXPECT_FALSE(song.percussive);
  EXPECT_EQ(voicesRead(song), 9);
  // The longest voice sets the total: 16 + 8 = 24, against 8 + 4 + 4 = 16.
  EXPECT_EQ(song.totalTicks, 24);
  EXPECT_EQ(song.noteRecords[0].size(), 3u);
  EXPECT_EQ(song.noteRecords[1].size(), 2u);
  EXPECT_TRUE(song.noteRecords[2].empty());
}

TEST(RolSong, RefusesWhatIsNoRolFile) {
  std::vector<uint8_t> good = melodicRol(TWO_VOICES, "piano1");
  // The 300 bytes of text are long enough for a header, so the version check refuses them; the
  // 260-byte cut keeps a whole header and fails only once the tracks are read.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(300, 'x')},
      {"version 1.0", [&] { auto b = good; b[0] = 1; return b; }()},
      {"cut inside the voices", std::vector<uint8_t>(good.begin(), good.begin() + 260)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RolSong song;
    std::string error;
    EXPECT_FALSE(readRolSong(c.bytes, song, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(RolSong, KeepVoicesRestsTheOthersAndKeepsEveryLength) {
  RolSong song, kept;
  std::string error;
  ASSERT_TRUE(readRolSong(melodicRol(TWO_VOICES, "piano1"), song, error));
  ASSERT_TRUE(readRolSong(keepVoices(song, 1u << 1), kept, error)) << error;  // voice 2 only
  auto note = [&](const RolSong& s, int v, size_t i) {
    uint32_t at = s.noteRecords[v][i];
    return std::make_pair(int16_t(s.bytes[at] | s.bytes[at + 1] << 8), int16_t(s.bytes[at + 2] | s.bytes[at + 3] << 8));
  };
  // Only the pitch becomes 0; a changed length would shift every later note of the voice.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(note(kept, 0, i), std::make_pair(int16_t(0), note(song, 0, i).second));
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(note(kept, 1, i), note(song, 1, i));
  EXPECT_EQ(kept.bytes.size(), song.bytes.size());
}

}  // namespace
