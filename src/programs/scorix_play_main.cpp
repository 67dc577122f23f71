// scorix-play: plays a ROL song, or renders it to a WAV file, with AdPlug's ROL player in-process.
#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/files.h"
#include "pipeline/bank_check.h"
#include "player/audio_out.h"
#include "player/play_options.h"
#include "player/renderer.h"
#include "player/rol_song.h"
#include "player/song_labels.h"
#include "player/wav_file.h"

namespace {

const char PROG[] = "scorix-play";
const char USAGE[] =
    "usage: scorix-play [-o FILE.wav] [-e EMULATOR] [--from BAR] [--to BAR] [--loop]\n"
    "                   [--solo VOICES] [--mute VOICES] [--source FILE] [-q] SONG.ROL\n";
const char HELP[] =
    "Plays an AdLib ROL song once, through the sound device or into a WAV file.\n"
    "\n"
    "  -o, --output FILE.wav  render to a 16-bit WAV file instead (also SCORIX_PLAY_WAV=FILE)\n"
    "  -e, --emulator NAME    OPL emulator: nuked (default), woody, satoh or ken\n"
    "      --from BAR         start at bar BAR (from 1), or at measure M12 as the source labels it\n"
    "      --to BAR           stop after bar BAR, or after the measure M12 (as --from)\n"
    "      --loop             play the bars again and again until Ctrl+C\n"
    "      --solo VOICES      play only these voices, as the notation numbers them: 1,3\n"
    "      --mute VOICES      leave these voices out\n"
    "      --source FILE      the song's source, for the measure labels of --from and --to\n"
    "  -q, --quiet            no progress line\n"
    "  -h, --help             this text\n"
    "  -V, --version          the version\n"
    "\n"
    "The song and a standard.bnk beside it are found in any letter case, and a DOS path with\n"
    "backslashes is read as the menu gives it. Without a bank beside the song, the bank installed\n"
    "with Scorix plays it. Bars are counted by the song's beats per measure and ticks per beat.\n";
constexpr int USAGE_ERROR = 2;

// The values start at 256, above any character code, so what getopt_long returns for a long-only
// option cannot collide with a short option letter or with ':' and '?'.
enum LongOption { OPT_FROM = 256, OPT_TO, OPT_LOOP, OPT_SOLO, OPT_MUTE, OPT_SOURCE };
const option LONG_OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'}, {"emulator", required_argument, nullptr, 'e'},
    {"from", required_argument, nullptr, OPT_FROM}, {"to", required_argument, nullptr, OPT_TO},
    {"loop", no_argument, nullptr, OPT_LOOP},       {"solo", required_argument, nullptr, OPT_SOLO},
    {"mute", required_argument, nullptr, OPT_MUTE}, {"source", required_argument, nullptr, OPT_SOURCE},
    {"quiet", no_argument, nullptr, 'q'},           {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},         {nullptr, 0, nullptr, 0}};

// Filled by parseOptions and read-only afterwards. An empty string means the option was not given.
// solo and mute are voice masks in which 0 also means not given; playRange combines them.
struct Options {
  std::string wav;
  Emulator emulator = EMULATOR_NUKED;
  std::string from, to, source;
  bool loop = false, quiet = false;
  unsigned solo = 0, mute = 0;
  std::string song;
};

// The handler does nothing but store the signal's number, which is all that is safe to do there.
// playAloud polls it to leave its loop, then uses the number to end the process by the same
// signal.
volatile sig_atomic_t stopSignal = 0;
void onSignal(int sig) { stopSignal = sig; }

// The usage error's form is the one every Scorix program gives: the message, then where help is.
int usageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PROG, message.c_str());
  std::fputs(USAGE, stderr);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", PROG);
  return USAGE_ERROR;
}

// Reports a failure and returns 1. Started from a terminal (as "Play song" starts it), waits for Enter
// first: the menu would otherwise cover the message at once.
int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PROG, message.c_str());
  // Waits only when both the prompt can be seen and a key can be typed. With either stream
  // redirected, as in a script, it returns at once instead of blocking.
  if (isatty(0) && isatty(2)) {
    std::fputs("Press Enter to continue.", stderr);
    int c;
    // EOF must end the loop as well as a newline, or Ctrl+D at the prompt would keep it spinning.
    do c = std::getchar(); while (c != '\n' && c != EOF);
  }
  return 1;
}

// Parses the command line into o; -1 when it is fine, else the exit status to end with.
int parseOptions(int argc, char** argv, Options& o) {
  int opt;
  opterr = 0;
  // The leading colon makes getopt_long return ':' for a missing argument instead of '?', which
  // gives that mistake its own message below.
  while ((opt = getopt_long(argc, argv, ":o:e:qhV", LONG_OPTIONS, nullptr)) != -1) {
    switch (opt) {
    case 'o': o.wav = optarg; break;
    case 'e':
      if (!emulatorByName(optarg, o.emulator)) return usageError(std::string("no emulator ") + optarg);
      break;
    case OPT_FROM: o.from = optarg; break;
    case OPT_TO: o.to = optarg; break;
    case OPT_LOOP: o.loop = true; break;
    case OPT_SOLO:
    case OPT_MUTE:
      // Both options share the parser; the conditional picks which mask it receives by reference.
      if (!parseVoiceList(optarg, opt == OPT_SOLO ? o.solo : o.mute))
        return usageError(std::string("not a list of voices 1 to 11: ") + optarg);
      break;
    case OPT_SOURCE: o.source = optarg; break;
    case 'q': o.quiet = true; break;
    case 'h': std::fputs(USAGE, stdout); std::fputs(HELP, stdout); return 0;
    case 'V': std::printf("%s (Scorix) %s\n", PROG, SCORIX_VERSION); return 0;
    case ':': return usageError(std::string("option needs an argument: ") + argv[optind - 1]);
    default: return usageError(std::string("unknown option: ") + argv[optind - 1]);
    }
  }
  // Once the options are consumed, optind must point at the last argument, so none or two songs
  // are refused. The count is tested first because argv[optind] is a null pointer when no song is
  // given.
  if (optind != argc - 1 || argv[optind][0] == 0) return usageError("one SONG.ROL is needed");
  o.song = argv[optind];
  // The command line wins over the environment, and an empty variable counts as unset.
  if (o.wav.empty()) {
    const char* env = std::getenv("SCORIX_PLAY_WAV");
    if (env && *env) o.wav = env;
  }
  // Tested after the environment is read, so --loop is also refused when the WAV name came from
  // SCORIX_PLAY_WAV. renderWav stops only when the renderer runs out of frames.
  if (o.loop && !o.wav.empty()) return usageError("--loop plays for ever: it cannot go into a WAV file");
  return -1;
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file the user means by name: as given, else as a DOS path (backslashes, any letter case).
bool findSong(const std::string& name, std::string& path) {
  // The name is tried literally first, so a file whose name really contains a backslash is found
  // before the DOS reading of it.
  if (isFile(name)) {
    path = name;
    return true;
  }
  char mapped[PATH_MAX];
  if (!mapDosPath(name.c_str(), mapped, sizeof mapped) || !isFile(mapped)) return false;
  path = mapped;
  return true;
}

std::string folderOf(const std::string& path) {
  // The result can be handed to bankBeside in every case: "song.rol" gives ".", "/song.rol" gives
  // "/", and "a/b/song.rol" gives "a/b".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Stream buffer iterators copy raw bytes; formatted extraction would skip the bytes that look
  // like white space.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The first tick of a bar given by number or by label; false with a reason in error.
bool barTick(const std::string& text, const RolSong& song, const SongLabels& labels,
             const std::string& sourceName, int& bar, std::string& error) {
  // Callers multiply the bar by this length, so with a length of 0 every bar would fall on tick 0.
  // It has to be refused before any text is interpreted.
  if (ticksPerBar(song) == 0) {
    error = "the song gives no bar length (beats per measure, ticks per beat)";
    return false;
  }
  if (parseBarNumber(text, bar)) return true;
  // M and a label, as the source writes the measure: M12 is the measure labelled 12.
  if (text.size() < 2 || text[0] != 'M') {
    error = "not a bar number or an M and a measure label: " + text;
    return false;
  }
  if (labels.empty()) {
    error = "no bar " + text + ": a measure label needs the song's source (--source FILE)";
    return false;
  }
  // The label is turned into a bar number counted from 1, as parseBarNumber gives, so playRange
  // treats both forms alike.
  if (!findLabel(labels, text.substr(1), ticksPerBar(song), bar)) {
    error = "no measure labelled " + text.substr(1) + " in " + sourceName;
    return false;
  }
  return true;
}

// Works out the range to play from the options; false with a reason in error.
bool playRange(const Options& o, const RolSong& song, PlayRange& range, std::string& error) {
  SongLabels labels;
  if (!o.source.empty() && !readSongLabels(o.source, labels, error)) return false;
  int bar = 0;
  if (!o.from.empty()) {
    if (!barTick(o.from, song, labels, o.source, bar, error)) return false;
    // Bars count from 1 and ticks from 0: with 16 ticks to a bar, --from 3 gives (3 - 1) * 16 =
    // 32.
    range.fromTick = (bar - 1) * ticksPerBar(song);
    if (range.fromTick >= song.totalTicks) {
      error = "the song ends before bar " + std::to_string(bar);
      return false;
    }
  }
  if (!o.to.empty()) {
    if (!barTick(o.to, song, labels, o.source, bar, error)) return false;
    // This is the first tick after the bar, so the named bar is included: with 16 ticks to a bar,
    // --to 3 gives 48. Together with --from 3 that is the range 32 to 48, one whole bar, and it
    // passes the test below.
    range.toTick = bar * ticksPerBar(song);
    if (range.toTick <= range.fromTick) {
      error = "--to names a bar before --from";
      return false;
    }
  }
  // Without --solo every bit starts set. Muting is applied last and so wins: --solo 1,3 with
  // --mute 3 leaves voice 1 alone.
  range.keep = (o.solo ? o.solo : ~0u) & ~o.mute;
  range.loop = o.loop;
  return true;
}

int renderWav(Renderer& r, const std::string& path) {
  WavFile wav;
  if (!wavOpen(wav, path, SAMPLE_RATE, CHANNELS)) return fail("cannot write " + path);
  static int16_t buffer[4096 * CHANNELS];
  // Remembers a failure of any chunk. The loop calls wavWrite before it looks at the old value, so
  // later chunks are still written, and a later success cannot hide an earlier failure.
  bool ok = true;
  while (size_t n = renderFrames(r, buffer, 4096)) ok = wavWrite(wav, buffer, n) && ok;
  // wavClose stands first so that the file is closed even after a failed write; an incomplete file
  // is then removed rather than left looking like a finished one.
  if (!wavClose(wav) || !ok) {
    std::remove(path.c_str());
    return fail("cannot write " + path);
  }
  return 0;
}

// The line of progress: where the sound is, of how long, in which bar, and a bar of progress.
void showProgress(const Renderer& r, const RolSong& song, uint64_t playedFrames) {
  // playedFrames counts from the start of the range and keeps growing while looping, so the
  // remainder folds it back into one pass. If the range starts at frame 1000 and spans 500, 1200
  // played frames give 1000 + 200 = 1200. An empty span would divide by zero, hence the test.
  uint64_t first = tickStartFrame(r, rangeFirstTick(r));
  uint64_t span = tickStartFrame(r, rangeEndTick(r)) - first;
  uint64_t frame = first + (span ? playedFrames % span : 0);
  int tick = tickAtFrame(r, frame);
  // The time shown and the total belong to the whole song, not to the chosen range, so a start in
  // the middle shows a bar of progress already partly filled.
  double total = double(tickStartFrame(r, int(tickSeconds(r).size()))) / SAMPLE_RATE;
  double now = double(frame) / SAMPLE_RATE;
  constexpr size_t WIDTH = 30;
  // Rounds to the nearest cell: 15 of 60 seconds gives 7.5 + 0.5, so 8 of 30. The cap matters
  // because WIDTH - filled is unsigned and would wrap round to a huge string length.
  size_t filled = total > 0 ? std::min(WIDTH, size_t(now / total * WIDTH + 0.5)) : 0;
  // Left out when the song gives no bar length, which would divide by zero. With 16 ticks to a
  // bar, tick 47 lies in bar 47 / 16 + 1 = 3.
  std::string bar = ticksPerBar(song) ? "  bar " + std::to_string(tick / ticksPerBar(song) + 1) : "";
  std::fprintf(stderr, "\r%s / %s%s  [%s%s] ", clockText(now).c_str(), clockText(total).c_str(), bar.c_str(),
               std::string(filled, '#').c_str(), std::string(WIDTH - filled, '-').c_str());
  std::fflush(stderr);
}

int playAloud(Renderer& r, const RolSong& song, bool progress) {
  std::string error;
  if (!audioOpen(error))
    return fail("no sound device to play on (" + error +
                "); render to a file instead: scorix-play -o FILE.wav, or SCORIX_PLAY_WAV=FILE");
  // The handlers go in only once the device is open; until then Ctrl+C simply ends the program.
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A short queue: the first sound leaves after one chunk, and Ctrl+C stops within a tenth of a second.
  constexpr size_t CHUNK = 1024, AHEAD = 4096;
  static int16_t buffer[CHUNK * CHANNELS];
  uint64_t queued = 0;
  bool more = true;
  // Rendering finishes before the sound does, so the loop goes on after the last chunk until the
  // queue is empty, which keeps the progress line moving and Ctrl+C working to the end.
  while (!stopSignal && (more || audioQueuedFrames() > 0)) {
    // Tops the queue up chunk by chunk without sleeping until 4096 frames wait in it; only then
    // does the loop show progress and rest for 10 ms.
    if (more && audioQueuedFrames() < AHEAD) {
      size_t n = renderFrames(r, buffer, CHUNK);
      // Playing winds down both when the renderer has no more frames and when the device refuses a
      // chunk.
      more = n > 0 && audioQueue(buffer, n);
      queued += n;
      continue;
    }
    // Frames rendered less those still waiting in the queue are the ones already handed on for
    // playing.
    if (progress) showProgress(r, song, queued - audioQueuedFrames());
    usleep(10000);
  }
  if (progress) std::fputs("\n", stderr);
  if (stopSignal) {
    // Closes without draining, so the sound does not play on after Ctrl+C. Restoring the default
    // action and raising the signal again lets the parent process see a death by signal; the
    // return, 130 for SIGINT, is reached only if the raise did not end the process.
    audioClose();
    signal(stopSignal, SIG_DFL);
    raise(stopSignal);
    return 128 + stopSignal;
  }
  audioDrainAndClose();
  return 0;
}

}  // namespace

// Everything that can fail cheaply comes before any sound: options, song, bank, the parsed song,
// then the range, which needs the song's bar length. The renderer opened from these feeds either
// renderWav or playAloud. Apart from usage errors, failures go through fail and exit with 1.
int main(int argc, char** argv) {
  Options o;
  if (int status = parseOptions(argc, argv, o); status >= 0) return status;

  std::string songPath;
  if (!findSong(o.song, songPath)) return fail("no such song: " + o.song);
  std::string bank = bankBeside(folderOf(songPath));
  if (!isFile(bank)) {
    bank = installedBankPath();
    if (!isFile(bank))
      return fail("no instrument bank: no standard.bnk beside " + songPath +
                  ", and the bank installed with Scorix (" + bank + ") is missing");
  }
  std::vector<uint8_t> bytes;
  if (!readFile(songPath, bytes)) return fail("cannot read " + songPath);
  RolSong song;
  std::string error;
  // The bytes are moved into the reader, so they must not be used after this call.
  if (!readRolSong(std::move(bytes), song, error)) return fail("cannot read " + songPath + " as a ROL song: " + error);
  PlayRange range;
  if (!playRange(o, song, range, error)) return fail(error);
  RendererPtr renderer = openRenderer(song, bank, o.emulator, range, error);
  if (!renderer) return fail("AdPlug cannot read " + songPath + " as a ROL song");
  if (!o.wav.empty()) return renderWav(*renderer, o.wav);
  // The progress line rewrites itself with carriage returns, so it is shown only when standard
  // error is a terminal.
  return playAloud(*renderer, song, !o.quiet && isatty(2));
}
