// The in-process build, stage by stage, on the generated songs: loading pass, interpreter, writer.
//
//   scorix_bench --songs=DIR [Google Benchmark flags]
//
// Every *.mus file in DIR is one set of benchmarks. Each reports bytes of source per second and events
// (notes, rests and list events in the written file) per second, and as counters the source bytes, the
// characters interpreted (every pass of every repeat) and the events of one build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pipeline/build_song.h"
#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/files.h"
#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "rol/rol_writer.h"
#include "shell/config.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Song {
  std::string name;  // file name, e.g. song64k.mus
  std::string dir;
  std::string text;
  long interpreted = 0;
  long events = 0;
};

void setNames(const Song& song) {
  std::snprintf(config.inputDir, sizeof config.inputDir, "%s", song.dir.c_str());
  std::snprintf(config.outputDir, sizeof config.outputDir, "%s", song.dir.c_str());
  std::snprintf(config.sourceName, sizeof config.sourceName, "%s", song.name.c_str());
}

// The stages of buildLoadedSong, one by one.
void load(const Song& song) {
  if (loadSourceFromMemory(reinterpret_cast<const uint8_t*>(song.text.data()), song.text.size()) != LOAD_DONE)
    std::abort();
}

bool interpret() { return interpretLoadedSong() == 0; }

bool write() {
  writeInterpretedSong();
  return songWritten;
}

void release() { releaseSong(); }

long countEvents() {
  long n = tempoCount;
  for (const VoiceTrack& v : voiceTracks)
    n += long(v.noteEnd - v.notes) + v.instrumentCount + v.volumeCount + v.pitchCount;
  return n;
}

void report(benchmark::State& state, const Song& song) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(song.text.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * song.events);
  state.counters["bytes"] = double(song.text.size());
  state.counters["interpreted"] = double(song.interpreted);
  state.counters["events"] = double(song.events);
}

// One build in memory to learn what a song holds; a song that does not build is a generator fault.
bool survey(Song& song) {
  setNames(song);
  load(song);
  bool ok = interpret();
  song.interpreted = long(interpretedChars);
  ok = ok && write();
  song.events = countEvents();
  release();
  return ok;
}

void benchLoad(benchmark::State& state, const Song* song) {
  for (auto _ : state) {
    load(*song);
    benchmark::DoNotOptimize(sourceText);
    release();
  }
  report(state, *song);
}

void benchInterpret(benchmark::State& state, const Song* song) {
  for (auto _ : state) {
    load(*song);
    auto start = Clock::now();
    bool ok = interpret();
    auto end = Clock::now();
    release();
    if (!ok) state.SkipWithError("the song does not build");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, *song);
}

void benchWrite(benchmark::State& state, const Song* song) {
  setNames(*song);
  for (auto _ : state) {
    load(*song);
    bool ok = interpret();
    auto start = Clock::now();
    ok = write() && ok;
    auto end = Clock::now();
    release();
    if (!ok) state.SkipWithError("the song does not build");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  report(state, *song);
}

// The three stages one after the other, the ROL file going to memory: the pipeline without the disk.
void benchPipeline(benchmark::State& state, const Song* song) {
  setNames(*song);
  for (auto _ : state) {
    load(*song);
    buildLoadedSong();
    if (!songWritten) state.SkipWithError("the song does not build");
  }
  report(state, *song);
}

// The menu's build command as it stands: the source read from disk, the ROL file written to disk.
void benchBuildSong(benchmark::State& state, const Song* song) {
  setNames(*song);
  hostWriteToMemory(false);
  for (auto _ : state) benchmark::DoNotOptimize(buildSong());
  hostWriteToMemory(true);
  report(state, *song);
}

std::vector<Song> readSongs(const std::string& dir) {
  std::vector<Song> songs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".mus") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Song song;
    song.name = entry.path().filename().string();
    song.dir = dir;
    song.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    songs.push_back(std::move(song));
  }
  std::sort(songs.begin(), songs.end(),
            [](const Song& a, const Song& b) { return a.text.size() < b.text.size(); });
  return songs;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--songs=", 8) == 0) dir = argv[i] + 8;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (dir.empty()) {
    std::fprintf(stderr, "usage: scorix_bench --songs=DIR [benchmark flags]\n");
    return 2;
  }
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  initRolHeader();
  hostWriteToMemory(true);

  static std::vector<Song> songs = readSongs(dir);
  if (songs.empty()) {
    std::fprintf(stderr, "scorix_bench: no .mus files in %s\n", dir.c_str());
    return 2;
  }
  for (Song& song : songs) {
    if (!survey(song)) {
      std::fprintf(stderr, "scorix_bench: %s does not build\n", song.name.c_str());
      return 1;
    }
    std::string stem = song.name.substr(0, song.name.size() - 4);
    benchmark::RegisterBenchmark(("load/" + stem).c_str(), benchLoad, &song);
    benchmark::RegisterBenchmark(("interpret/" + stem).c_str(), benchInterpret, &song)->UseManualTime();
    benchmark::RegisterBenchmark(("write/" + stem).c_str(), benchWrite, &song)->UseManualTime();
    benchmark::RegisterBenchmark(("pipeline/" + stem).c_str(), benchPipeline, &song);
    benchmark::RegisterBenchmark(("buildSong/" + stem).c_str(), benchBuildSong, &song);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
