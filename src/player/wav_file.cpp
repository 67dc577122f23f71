// Writing 16-bit PCM WAV files, the header packed byte by byte.
#include "player/wav_file.h"

#include <algorithm>

namespace {

void putU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
  putU16(p, v & 0xffff);
  putU16(p + 2, v >> 16);
}

constexpr size_t HEADER_BYTES = 44;

// The RIFF header of a PCM file holding dataBytes of samples.
void header(uint8_t* h, int rate, int channels, uint32_t dataBytes) {
  const uint32_t blockAlign = uint32_t(channels) * 2;
  std::copy_n("RIFF", 4, h);
  putU32(h + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  putU32(h + 16, 16);
  putU16(h + 20, 1);  // PCM
  putU16(h + 22, uint32_t(channels));
  putU32(h + 24, uint32_t(rate));
  putU32(h + 28, uint32_t(rate) * blockAlign);
  putU16(h + 32, blockAlign);
  putU16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  putU32(h + 40, dataBytes);
}

}  // namespace

bool wavOpen(WavFile& wav, const std::string& path, int rate, int channels) {
  wav = WavFile{std::fopen(path.c_str(), "wb"), rate, channels, 0, false};
  if (!wav.file) return false;
  uint8_t h[HEADER_BYTES];
  header(h, rate, channels, 0);
  wav.failed = std::fwrite(h, 1, HEADER_BYTES, wav.file) != HEADER_BYTES;
  return !wav.failed;
}

bool wavWrite(WavFile& wav, const int16_t* samples, size_t frames) {
  size_t count = frames * size_t(wav.channels);
  uint8_t bytes[8192];
  for (size_t done = 0; done < count && !wav.failed;) {
    size_t n = std::min(count - done, sizeof bytes / 2);
    for (size_t i = 0; i < n; ++i) putU16(bytes + 2 * i, uint16_t(samples[done + i]));
    wav.failed = std::fwrite(bytes, 2, n, wav.file) != n;
    done += n;
  }
  wav.frames += frames;
  return !wav.failed;
}

bool wavClose(WavFile& wav) {
  uint8_t h[HEADER_BYTES];
  // A RIFF size is 32 bits: past 4 GiB of samples the header says as much as it can.
  uint64_t bytes = std::min<uint64_t>(wav.frames * uint64_t(wav.channels) * 2, 0xffffffffu - 36);
  header(h, wav.rate, wav.channels, uint32_t(bytes));
  bool ok = !wav.failed && std::fseek(wav.file, 0, SEEK_SET) == 0 &&
            std::fwrite(h, 1, HEADER_BYTES, wav.file) == HEADER_BYTES;
  return std::fclose(wav.file) == 0 && ok;
}
