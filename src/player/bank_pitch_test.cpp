// Every melodic instrument of the bank sounds at the written note: rendered in-process, measured by FFT.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "player/renderer.h"
#include "player/rol_song.h"
#include "tests/support/rol_bytes.h"

namespace {

// Instruments without one pitch to measure: noises and effects, and the percussive sounds whose
// partials are not harmonic. The README lists them.
const std::set<std::string> UNPITCHED = {
    "tinkle1", "agogo1", "steeldrm", "woodblk1", "taiko1", "melotom1", "syndrum1", "revcymb1",
    "fretnois", "breath1", "seashore", "bird1", "phone1", "helicopt", "applause", "gunshot1",
    "fx1", "fx2", "fx3", "fx4", "fx5", "fx6", "fx7", "fx8", "timpani1", "tubebell"};

// Instruments the chip's frequency multiples cannot bring to the written note (their partials stand at
// no multiple of it the multiples allow), and those that drop below it high up, where the partials
// of their waveforms fold back past half the chip's sample rate. The README lists both.
const std::set<std::string> OFF_PITCH = {"cleangtr", "glock1", "musicbox", "shamisen", "vibes1", "xylo1"};
const std::set<std::string> LOW_AT_THE_TOP = {"bass3", "harpsi1", "sitar1"};

const int NOTES[] = {48, 62, 76, 86};  // C3, D4, E5, D6
constexpr int TOP_NOTE = 86;
constexpr int TICKS_PER_BEAT = 4;
constexpr float TEMPO = 120.0f;    // melodicRol's: 0.125 s a tick
constexpr int NOTE_TICKS = 3, REST_TICKS = 1;

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
int s32(const std::vector<uint8_t>& b, size_t at) { return int(u16(b, at) | u16(b, at + 2) << 16); }

// The names of the bank's melodic records (mode byte 0), in name-list order.
std::vector<std::string> melodicNames(const std::vector<uint8_t>& bank) {
  std::vector<std::string> names;
  int count = u16(bank, 8), list = s32(bank, 12), data = s32(bank, 16);
  for (int i = 0; i < count; ++i) {
    size_t entry = size_t(list) + 12 * size_t(i);
    int index = u16(bank, entry);
    if (bank[size_t(data) + 30 * size_t(index)] == 0)
      names.emplace_back(reinterpret_cast<const char*>(&bank[entry + 3]));
  }
  return names;
}

std::vector<uint8_t> songOf(const std::string& instrument) {
  std::vector<std::pair<int, int>> notes;
  for (int note : NOTES) notes.insert(notes.end(), {{note, NOTE_TICKS}, {0, REST_TICKS}});
  return melodicRol({notes}, instrument, TICKS_PER_BEAT);
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// The note heard in samples (one channel): the highest note of which the strong partials (within
// 20 dB of the strongest) are whole multiples, as the ear takes a pitch from harmonics even where the
// fundamental is weak. -1 when nothing sounds.
int heardNote(const std::vector<double>& samples) {
  constexpr size_t SIZE = 1 << 15;
  std::vector<std::complex<double>> a(SIZE);
  for (size_t i = 0; i < samples.size() && i < SIZE; ++i)
    a[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(samples.size() - 1)));
  fft(a);
  const double binHz = double(SAMPLE_RATE) / SIZE;
  std::vector<double> mag(SIZE / 2);
  for (size_t i = 0; i < mag.size(); ++i) mag[i] = std::abs(a[i]);
  double top = 0;
  for (size_t i = size_t(30 / binHz); i < mag.size(); ++i) top = std::max(top, mag[i]);
  if (top < 1e3) return -1;
  std::vector<std::pair<double, double>> partials;  // frequency, magnitude
  double strong = 0;
  // Up to the 20th multiple of the lowest: higher up, 40 cents span the gaps of any harmonic series.
  double ceiling = 0;
  for (size_t i = size_t(30 / binHz); i + 1 < mag.size() && (ceiling == 0 || double(i) * binHz < ceiling); ++i)
    if (mag[i] >= 0.1 * top && mag[i] > mag[i - 1] && mag[i] >= mag[i + 1]) {
      partials.emplace_back(double(i) * binHz, mag[i]);
      strong += mag[i];
      if (ceiling == 0) ceiling = 20 * double(i) * binHz;
    }
  for (int note = 108; note >= 12; --note) {
    double f = noteHz(note), unexplained = 0;
    for (auto [p, m] : partials) {
      double h = std::round(p / f);
      if (h < 1 || std::abs(1200 * std::log2(p / (h * f))) > 25) unexplained += m;
    }
    // A stray partial (an alias of one past half the sample rate) does not make a pitch.
    if (unexplained < 0.1 * strong) return note;
  }
  return -1;
}

TEST(BankPitch, EveryMelodicInstrumentSoundsAtTheWrittenNote) {
  const std::string bankPath = std::string(SCORIX_SOURCE_DIR) + "/data/standard.bnk";
  std::vector<std::string> names = melodicNames(readFile(bankPath));
  ASSERT_EQ(names.size(), 128u);
  const double tick = 60.0 / (TICKS_PER_BEAT * TEMPO);
  std::string off;
  for (const std::string& name : names) {
    if (UNPITCHED.count(name) || OFF_PITCH.count(name)) continue;
    RolSong song;
    std::string error;
    ASSERT_TRUE(readRolSong(songOf(name), song, error)) << error;
    RendererPtr r = openRenderer(song, bankPath, EMULATOR_WOODY, PlayRange{}, error);
    ASSERT_TRUE(r) << error;
    std::vector<int16_t> pcm;
    int16_t buffer[4096 * CHANNELS];
    while (size_t n = renderFrames(*r, buffer, 4096)) pcm.insert(pcm.end(), buffer, buffer + n * CHANNELS);
    std::string heard;
    bool wrong = false;
    for (size_t k = 0; k < std::size(NOTES); ++k) {
      // The middle of the note: past the attack, before the release.
      size_t first = size_t((double(k * (NOTE_TICKS + REST_TICKS)) + 1.5) * tick * SAMPLE_RATE);
      size_t count = size_t(0.1 * SAMPLE_RATE);
      std::vector<double> left;
      for (size_t i = first; i < first + count && i * CHANNELS < pcm.size(); ++i) left.push_back(pcm[i * CHANNELS]);
      int note = heardNote(left);
      if (NOTES[k] == TOP_NOTE && LOW_AT_THE_TOP.count(name)) continue;
      wrong = wrong || note != NOTES[k];
      heard.append(" ").append(std::to_string(NOTES[k])).append("->").append(std::to_string(note));
    }
    if (wrong) off += "\n  " + name + heard;
  }
  EXPECT_EQ(off, "") << "instruments off the written note (written->heard):";
}

}  // namespace
