// The renderer: the frames of a range of bars, voices left out, the loop.
#include "player/renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/rol_bytes.h"

namespace {

// Four bars of 16 ticks at 0.125 s a tick: 2 s a bar.
const std::vector<std::vector<std::pair<int, int>>> FOUR_BARS = {
    {{60, 16}, {62, 16}, {64, 16}, {65, 16}}, {{48, 32}, {0, 32}}};
constexpr size_t BAR_FRAMES = 2 * SAMPLE_RATE;

std::string bankPath() { return std::string(SCORIX_SOURCE_DIR) + "/data/standard.bnk"; }

std::vector<int16_t> render(const PlayRange& range, size_t limit = 20 * BAR_FRAMES) {
  RolSong song;
  std::string error;
  EXPECT_TRUE(readRolSong(melodicRol(FOUR_BARS, "piano1"), song, error)) << error;
  RendererPtr r = openRenderer(song, bankPath(), EMULATOR_WOODY, range, error);
  EXPECT_TRUE(r) << error;
  std::vector<int16_t> out;
  if (!r) return out;
  int16_t buffer[1000 * CHANNELS];
  while (out.size() < limit * CHANNELS) {
    size_t n = renderFrames(*r, buffer, 1000);
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n * CHANNELS);
  }
  return out;
}

double rms(const std::vector<int16_t>& pcm, size_t firstFrame, size_t frames) {
  double sum = 0;
  for (size_t i = firstFrame; i < firstFrame + frames; ++i) sum += double(pcm[i * CHANNELS]) * pcm[i * CHANNELS];
  return std::sqrt(sum / double(frames));
}

TEST(Renderer, ARangeLastsItsBars) {
  struct Case {
    int from, to;
    size_t bars;
  } cases[] = {{0, -1, 4}, {16, 48, 2}, {48, -1, 1}, {0, 16, 1}, {16, 1000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    std::vector<int16_t> pcm = render(PlayRange{c.from, c.to, ~0u, false});
    EXPECT_EQ(pcm.size(), c.bars * BAR_FRAMES * CHANNELS);
  }
}

TEST(Renderer, ARangeSoundsAsThoseBarsOfTheWholeSong) {
  // Bars 3 and 4 on their own, and the same bars of the whole song (voice 1 alone): as loud, window by
  // window, once the first note's attack is over (in the whole song it starts from the last note's
  // level, on its own from silence).
  std::vector<int16_t> whole = render(PlayRange{0, -1, 1u, false});
  std::vector<int16_t> part = render(PlayRange{32, -1, 1u, false});
  ASSERT_EQ(part.size(), 2 * BAR_FRAMES * CHANNELS);
  constexpr size_t WINDOW = SAMPLE_RATE / 20;
  for (size_t at = 2 * WINDOW; at + WINDOW <= 2 * BAR_FRAMES; at += WINDOW) {
    SCOPED_TRACE(at);
    double a = rms(part, at, WINDOW), b = rms(whole, 2 * BAR_FRAMES + at, WINDOW);
    EXPECT_GT(a, 100);
    EXPECT_NEAR(a, b, 0.1 * b);
  }
}

TEST(Renderer, VoicesLeftOutAreSilent) {
  // Voice 2 plays only in bars 1 and 2; with voice 1 left out, bar 4 is silent (bar 3 holds the
  // release of voice 2's note).
  std::vector<int16_t> pcm = render(PlayRange{0, -1, 1u << 1, false});
  EXPECT_GT(rms(pcm, BAR_FRAMES / 2, BAR_FRAMES), 100);
  EXPECT_EQ(rms(pcm, 3 * BAR_FRAMES, BAR_FRAMES), 0);
}

TEST(Renderer, LoopPlaysTheRangeAgainAndAgain) {
  std::vector<int16_t> once = render(PlayRange{16, 48, ~0u, false});
  std::vector<int16_t> looped = render(PlayRange{16, 48, ~0u, true}, 5 * BAR_FRAMES);
  ASSERT_EQ(looped.size(), 5 * BAR_FRAMES * CHANNELS);
  std::vector<int16_t> second(looped.begin() + long(once.size()), looped.begin() + long(2 * once.size()));
  EXPECT_EQ(second, once);
}

}  // namespace
