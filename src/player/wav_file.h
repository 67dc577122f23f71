// 16-bit PCM WAV files of the player's stereo sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/// A WAV file being written: frames go in as they are made, the sizes in the header at the end.
struct WavFile {
  std::FILE* file = nullptr;
  int rate = 0;
  int channels = 0;
  uint64_t frames = 0;
  bool failed = false;
};

/// Creates path with a header for rate frames a second of channels 16-bit samples; false on failure.
bool wavOpen(WavFile& wav, const std::string& path, int rate, int channels);
/// Appends frames interleaved samples; false when the write fails.
bool wavWrite(WavFile& wav, const int16_t* samples, size_t frames);
/// Writes the sizes into the header and closes; false when anything failed.
bool wavClose(WavFile& wav);
