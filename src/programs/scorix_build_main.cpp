// scorix-build: the batch compiler. The menu's build, run for each file on the script backend, with
// the options, diagnostics and warnings a compiler has at a Linux shell.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/cp437.h"
#include "host/dos_text.h"
#include "host/files.h"
#include "host/script_backend.h"
#include "pipeline/bank_check.h"
#include "pipeline/batch_build.h"
#include "pipeline/build_song.h"
#include "pipeline/diagnostics.h"
#include "pipeline/warning_text.h"
#include "pipeline/source_buffer.h"
#include "programs/song_travel.h"
#include "programs/watch.h"
#include "rol/rol_header.h"
#include "rol/rol_reader.h"
#include "rol/rol_writer.h"
#include "shell/config.h"

namespace {

constexpr const char* PROGRAM = "scorix-build";
constexpr int EXIT_USAGE = 2;
constexpr int TAB_STOP = 8;

// ---------------------------------------------------------------------------------------------------
// Warnings: each has its name for -W and -Wno-.

enum Warning {
  W_MEASURE, W_VOICE, W_DIRECTION, W_DURATION, W_BANK, W_LABEL, W_BYTE, W_VALUE, W_KEY, WARNING_COUNT
};

struct WarningEntry {
  const char* name;
  const char* help;
};
const WarningEntry WARNINGS[WARNING_COUNT] = {
    {"measure", "a measure longer or shorter than the beats of |"},
    {"voice", "a voice whose total length differs from the first voice's"},
    {"direction", "a digit note before any * or @ (it sounds middle C)"},
    {"duration", "a note before any duration letter (it lasts 0 ticks)"},
    {"bank", "an instrument not in the bank (a silent voice), or no bank to check against"},
    {"label", "a measure label run into notes up to the line end (M1Q1155)"},
    {"byte", "a byte 128-255 outside a comment, which is ignored"},
    {"value", "a value clamped to its range, or read as 0 from text that is no number"},
    {"key", "K followed by a count of sharps or flats it does not take (K9#)"},
};
const Warning OF_TEXT_WARNING[TEXT_WARNING_COUNT] = {W_DIRECTION, W_DURATION, W_LABEL, W_BYTE,
                                                     W_VALUE,     W_VALUE,    W_KEY};

// ---------------------------------------------------------------------------------------------------
// Options. One table gives getopt_long its options and --help its text.

enum OptionId : int {
  OPT_HELP = 'h',
  OPT_OUTPUT = 'o',
  OPT_WARNING = 'W',
  OPT_VERSION = 256,
  OPT_SCREEN,
  OPT_COLOR,
  OPT_COLUMN_UNIT,
  OPT_BANK_FILE,
  OPT_NAME,
  OPT_MIDI,
  OPT_BANK,
  OPT_WATCH,
  OPT_PLAY,
  OPT_FROM,
};

struct OptionEntry {
  const char* longName;  // null: a short option only
  int argument;          // no_argument, required_argument, optional_argument
  int id;                // a character for a short form too
  const char* shown;     // the option as --help shows it
  const char* help;
};
const OptionEntry OPTIONS[] = {
    {"output", required_argument, OPT_OUTPUT, "-o, --output=PATH",
     "the .ROL file, when one FILE is given and PATH is no directory;\n"
     "otherwise the directory the .ROL files go to (default: the current directory)"},
    {"screen", no_argument, OPT_SCREEN, "--screen",
     "after each build, print its 80 x 25 screen as the menu shows it"},
    {"column-unit", required_argument, OPT_COLUMN_UNIT, "--column-unit=UNIT",
     "columns in diagnostics: display (default; tab stops of 8, one column a\n"
     "character) or byte"},
    {"color", optional_argument, OPT_COLOR, "--color[=WHEN]",
     "colour diagnostics: auto (default: on a terminal, unless NO_COLOR is set\n"
     "or inside Emacs), always or never"},
    {"name", required_argument, OPT_NAME, "--name=NAME",
     "the file name of the song read from standard input (FILE -), which\n"
     "names its .ROL: NAME up to its first dot, plus .ROL"},
    {"bank-file", required_argument, OPT_BANK_FILE, "--bank-file=FILE",
     "check instrument names against this bank (default: the one scorix-play\n"
     "plays the song with)"},
    {"midi", no_argument, OPT_MIDI, "--midi",
     "also write the song as a MIDI file beside the .ROL (SONG.MID)"},
    {"bank", no_argument, OPT_BANK, "--bank",
     "put the instrument bank beside the .ROL as standard.bnk, unless one is\n"
     "there (players find it there)"},
    {"watch", no_argument, OPT_WATCH, "--watch",
     "build the one FILE now and again every time it is saved, until Ctrl+C"},
    {"play", no_argument, OPT_PLAY, "--play",
     "with --watch: play the song with scorix-play after every build that wrote it"},
    {"from", required_argument, OPT_FROM, "--from=BAR",
     "with --play: play from this bar (a number, or a measure label such as M12)"},
    {nullptr, required_argument, OPT_WARNING, "-WNAME, -Wno-NAME",
     "turn the warning NAME on or off (all are on)"},
    {nullptr, required_argument, OPT_WARNING, "-Werror",
     "warnings are errors: no file is written, exit status 1"},
    {"help", no_argument, OPT_HELP, "-h, --help", "show this help and exit"},
    {"version", no_argument, OPT_VERSION, "--version", "show the version and exit"},
};

struct Settings {
  std::string output;  // -o, empty without
  bool printScreen = false;
  bool byteColumns = false;
  bool color = false;
  bool warningsAreErrors = false;
  bool enabled[WARNING_COUNT];
  std::string bankFile;
  std::string stdinName;  // --name: the name of the song read from standard input
  bool midi = false;  // --midi
  bool bank = false;  // --bank
  bool watch = false;
  WatchOptions watchOptions;
  std::vector<const char*> files;
};
Settings settings;

void printHelp() {
  std::printf("usage: %s [OPTION]... FILE...\n"
              "       %s [OPTION]... --watch FILE [--play [--from=BAR]]\n"
              "Builds an AdLib .ROL song from each Scorix notation FILE, as the menu's \"Build .ROL\n"
              "file\" does, and reports errors and warnings as FILE:LINE:COLUMN: on standard error.\n"
              "Without -o the .ROL file goes into the current directory.\n\nOptions:\n",
              PROGRAM, PROGRAM);
  for (const OptionEntry& option : OPTIONS) {
    std::string help = option.help;
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 26)
      help.replace(at, 1, "\n                        ");
    std::printf("  %-20s  %s\n", option.shown, help.c_str());
  }
  std::printf("\nWarnings (-Wno-NAME turns one off):\n");
  for (const WarningEntry& warning : WARNINGS) std::printf("  %-20s  %s\n", warning.name, warning.help);
  std::printf("\nExit status: 0 when every .ROL file was written, 1 when one was not, 2 for a usage error.\n"
              "See scorix-build(1) and scorix(5).\n");
}

int usageError(const char* message, const char* argument) {
  if (message) std::fprintf(stderr, "%s: %s%s\n", PROGRAM, message, argument ? argument : "");
  std::fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM);
  return EXIT_USAGE;
}

// -W NAME: error, NAME, no-error, no-NAME. False for a name we do not know.
bool setWarning(const char* text) {
  bool on = std::strncmp(text, "no-", 3) != 0;
  const char* name = on ? text : text + 3;
  if (std::strcmp(name, "error") == 0) {
    settings.warningsAreErrors = on;
    return true;
  }
  for (int w = 0; w < WARNING_COUNT; ++w) {
    if (std::strcmp(name, WARNINGS[w].name) == 0) {
      settings.enabled[w] = on;
      return true;
    }
  }
  return false;
}

bool colorWanted(const char* when) {
  if (std::strcmp(when, "always") == 0) return true;
  if (std::strcmp(when, "never") == 0) return false;
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // Emacs's compile and shell run us on a pty with a TERM of their own, and its compilation mode
  // takes a coloured "warning:" for an error: INSIDE_EMACS is what they set.
  return isatty(STDERR_FILENO) && !(noColor && *noColor) && !(term && std::strcmp(term, "dumb") == 0) &&
         !std::getenv("INSIDE_EMACS");
}

// Reads the command line into settings. -1 to go on; otherwise the exit status to end with.
int parseArguments(int argc, char** argv) {
  std::fill(std::begin(settings.enabled), std::end(settings.enabled), true);
  std::vector<option> longOptions;
  std::string shortOptions = ":";  // ':' first: a missing argument is told from an unknown option
  for (const OptionEntry& entry : OPTIONS) {
    if (entry.longName) longOptions.push_back({entry.longName, entry.argument, nullptr, entry.id});
    if (entry.id < 256 && shortOptions.find(char(entry.id)) == std::string::npos) {
      shortOptions += char(entry.id);
      if (entry.argument == required_argument) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const char* colorWhen = "auto";
  opterr = 0;  // the messages are ours, in one form
  for (;;) {
    int index = -1;
    int id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
    if (id == -1) break;
    const char* arg = optarg;
    switch (id) {
    case OPT_HELP: printHelp(); return 0;
    case OPT_VERSION: std::printf("%s (Scorix) %s\n", PROGRAM, SCORIX_VERSION); return 0;
    case OPT_OUTPUT: settings.output = arg; break;
    case OPT_SCREEN: settings.printScreen = true; break;
    case OPT_BANK_FILE: settings.bankFile = arg; break;
    case OPT_NAME: settings.stdinName = arg; break;
    case OPT_MIDI: settings.midi = true; break;
    case OPT_BANK: settings.bank = true; break;
    case OPT_WATCH: settings.watch = true; break;
    case OPT_PLAY: settings.watchOptions.play = true; break;
    case OPT_FROM: settings.watchOptions.from = arg; break;
    case OPT_COLUMN_UNIT:
      if (std::strcmp(arg, "byte") != 0 && std::strcmp(arg, "display") != 0)
        return usageError("--column-unit takes display or byte, not ", arg);
      settings.byteColumns = std::strcmp(arg, "byte") == 0;
      break;
    case OPT_COLOR:
      colorWhen = arg ? arg : "always";
      if (std::strcmp(colorWhen, "auto") != 0 && std::strcmp(colorWhen, "always") != 0 &&
          std::strcmp(colorWhen, "never") != 0)
        return usageError("--color takes auto, always or never, not ", colorWhen);
      break;
    case OPT_WARNING:
      if (!setWarning(arg)) return usageError("unknown warning: -W", arg);
      break;
    case ':': return usageError("option needs an argument: ", argv[optind - 1]);  // the option ends argv
    default: {
      std::string option = optopt ? std::string("-") + char(optopt) : std::string(argv[optind - 1]);
      return usageError("unknown option: ", option.c_str());
    }
    }
  }
  settings.color = colorWanted(colorWhen);
  for (int i = optind; i < argc; ++i) settings.files.push_back(argv[i]);
  if (settings.files.empty()) return usageError("no input files", nullptr);
  // Standard input has no name to make the .ROL file's name from.
  bool standardInput = std::find_if(settings.files.begin(), settings.files.end(), [](const char* file) {
                         return std::strcmp(file, "-") == 0;
                       }) != settings.files.end();
  if (standardInput && (settings.stdinName.empty() || settings.stdinName.find('/') != std::string::npos))
    return usageError("reading standard input (-) needs --name NAME, a file name", nullptr);
  if (settings.watch && settings.files.size() != 1) return usageError("--watch takes one FILE", nullptr);
  if (!settings.watch && settings.watchOptions.play) return usageError("--play goes with --watch", nullptr);
  if (!settings.watchOptions.play && !settings.watchOptions.from.empty())
    return usageError("--from goes with --play", nullptr);
  return -1;
}

// ---------------------------------------------------------------------------------------------------
// Colours, as gcc gives them.

struct Palette {
  const char *locus, *error, *warning, *caret, *reset;
};
const Palette COLORS = {"\33[01m\33[K", "\33[01;31m\33[K", "\33[01;35m\33[K", "\33[01;32m\33[K",
                        "\33[m\33[K"};
const Palette PLAIN = {"", "", "", "", ""};
const Palette& palette() { return settings.color ? COLORS : PLAIN; }

// ---------------------------------------------------------------------------------------------------
// Positions: SourceBuffer positions as lines and columns of the file as it stands on disk.

const char* currentFile = "";
bool reported = false;   // a diagnostic besides warnings was written for this file
int warningsGiven = 0;   // warnings of this file that were shown
SourceLine lastLine = FIRST_SOURCE_LINE;  // the line found last in this file, to count on from
std::vector<std::string> fileLines;  // the file's lines without carriage returns, read on first use
bool fileLinesRead = false;

SourceLine lineAt(uint32_t position) { return lastLine = sourceLineAt(position, lastLine); }

// The bytes of the file at path; false when it cannot be opened.
bool readWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  // Only a regular file: a FIFO would block the open, and a stream was read once already.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(file);
  return true;
}

// The file read as the loader reads it (carriage returns dropped, Ctrl-Z ends it), kept as it is
// otherwise: tabs, letter case and comments, as the user's editor shows the line.
void readFileLines() {
  if (fileLinesRead) return;
  fileLinesRead = true;
  fileLines.clear();
  std::vector<uint8_t> text;
  if (!readWholeFile(currentFile, &text)) return;
  DosTextTaken taken = takeDosText(text.data(), text.data() + text.size(), text.data());
  std::string line;
  for (size_t i = 0; i < taken.stored; ++i) {
    if (text[i] == '\n') {
      fileLines.push_back(line);
      line.clear();
    } else {
      line += char(text[i]);
    }
  }
  fileLines.push_back(line);
}

// The line number and its text as the file holds it; the loaded text (tabs made blanks, letters upper
// case) when the file does not give it.
std::string sourceLineText(const SourceLine& line) {
  readFileLines();
  std::string loaded(reinterpret_cast<const char*>(sourceText) + line.start, line.end - line.start);
  if (line.number - 1 < fileLines.size()) {
    const std::string& text = fileLines[line.number - 1];
    // The loader drops what follows a comment mark; what is left must be the file's line.
    if (text.size() >= loaded.size()) return text;
  }
  return loaded;
}

// The columns a terminal gives the UTF-8 character of n bytes at text[at]: 2 for the wide ones of East
// Asian scripts, 0 for a combining mark, as Emacs counts them.
uint32_t columnsOf(const std::string& text, size_t at, size_t n) {
  if (n == 1) return 1;
  static const unsigned char LEAD_BITS[5] = {0, 0, 0x1F, 0x0F, 0x07};
  uint32_t codePoint = static_cast<unsigned char>(text[at]) & LEAD_BITS[n];
  for (size_t i = 1; i < n; ++i)
    codePoint = codePoint << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  int width = wcwidth(wchar_t(codePoint));
  return width < 0 ? 1 : uint32_t(width);
}

bool validUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t n = utf8Length(text, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

// The line as a terminal shows it: UTF-8 where it is valid UTF-8, code page 437 otherwise, tabs
// expanded to stops of 8; and the display column (from 0) of each byte offset, and where it starts in
// the shown text.
struct ShownLine {
  std::string text;
  std::vector<uint32_t> columnOf;  // one per byte offset, and one for the end
  std::vector<size_t> textAt;      // the same
};

ShownLine showLine(const std::string& raw) {
  ShownLine shown;
  bool utf8 = validUtf8(raw);
  uint32_t column = 0;
  for (size_t at = 0; at < raw.size();) {
    size_t n = utf8 ? utf8Length(raw, at) : 1;
    for (size_t i = 0; i < n; ++i) {
      shown.columnOf.push_back(column);
      shown.textAt.push_back(shown.text.size());
    }
    if (raw[at] == '\t') {
      uint32_t next = (column / TAB_STOP + 1) * TAB_STOP;
      shown.text.append(next - column, ' ');
      column = next;
    } else {
      shown.text += utf8 ? raw.substr(at, n) : cp437ToUtf8(uint8_t(raw[at]));
      column += utf8 ? columnsOf(raw, at, n) : 1;
    }
    at += n;
  }
  shown.columnOf.push_back(column);
  shown.textAt.push_back(shown.text.size());
  return shown;
}

// A diagnostic at a position: FILE:LINE:COLUMN: KIND: MESSAGE TAG, then the line and a caret.
void positionalDiagnostic(uint32_t position, bool isError, const std::string& message,
                          const std::string& tag) {
  if (position > sourceEnd) position = sourceEnd;
  SourceLine line = lineAt(position);
  std::string raw = sourceLineText(line);
  uint32_t offset = std::min<uint32_t>(position - line.start, uint32_t(raw.size()));
  ShownLine shown = showLine(raw);
  uint32_t displayColumn = shown.columnOf[offset];
  uint32_t column = (settings.byteColumns ? offset : displayColumn) + 1;
  // A line wider than the screen is quoted through the screen's window of 80 columns, which keeps the
  // caret under its character.
  constexpr uint32_t WINDOW = SCREEN_COLS;
  uint32_t first = errorWindowStart(shown.columnOf.back(), displayColumn, WINDOW);
  size_t from = 0;
  size_t to = raw.size();
  while (from < to && shown.columnOf[from] < first) ++from;
  while (to > from && shown.columnOf[to] > first + WINDOW) --to;
  std::string quoted = shown.text.substr(shown.textAt[from], shown.textAt[to] - shown.textAt[from]);
  const Palette& p = palette();
  std::fprintf(stderr, "%s%s:%u:%u:%s %s%s:%s %s%s%s%s%s\n%s\n%s%s^%s\n", p.locus, currentFile, line.number,
               column, p.reset, isError ? p.error : p.warning, isError ? "error" : "warning", p.reset,
               message.c_str(), tag.empty() ? "" : " [", isError ? p.error : p.warning, tag.c_str(),
               tag.empty() ? p.reset : (std::string(p.reset) + "]").c_str(), quoted.c_str(),
               std::string(displayColumn - shown.columnOf[from], ' ').c_str(), p.caret, p.reset);
}

// A diagnostic at a line (0 for none): FILE:LINE: KIND: MESSAGE TAG.
void lineDiagnostic(uint32_t lineNumber, bool isError, const std::string& message, const std::string& tag) {
  const Palette& p = palette();
  std::string locus = currentFile;
  // Appended, not ":" + string: GCC 12's -O3 takes that for an overlapping copy (-Wrestrict).
  if (lineNumber) locus.append(":").append(std::to_string(lineNumber));
  std::string tagText =
      tag.empty() ? "" : " [" + std::string(isError ? p.error : p.warning) + tag + p.reset + "]";
  std::fprintf(stderr, "%s%s:%s %s%s:%s %s%s\n", p.locus, locus.c_str(), p.reset,
               isError ? p.error : p.warning, isError ? "error" : "warning", p.reset, message.c_str(),
               tagText.c_str());
}

// ---------------------------------------------------------------------------------------------------
// Warnings of one file: shown once each, counted for -Werror.

// (warning, position, repeat) shown in this file; repeat: the R whose part runs, or 0.
std::set<std::tuple<int, uint32_t, uint32_t>> warnedAt;
bool warnedOnce[WARNING_COUNT];               // the kinds shown once a file (the first note is enough)
uint32_t lastIgnoredByte = UINT32_MAX;
std::vector<std::pair<uint32_t, char>> repeats;  // the R commands whose parts run now, outermost first

// Whether warning w is to be shown for position; counts it when it is.
bool admit(Warning w, uint32_t position, uint32_t inRepeat = 0) {
  if (!settings.enabled[w]) return false;
  if (!warnedAt.insert({w, position, inRepeat}).second) return false;
  ++warningsGiven;
  return true;
}

std::string tagOf(Warning w) {
  return settings.warningsAreErrors ? std::string("-Werror=") + WARNINGS[w].name
                                    : std::string("-Wno-") + WARNINGS[w].name;
}

void warnAt(Warning w, uint32_t position, const std::string& message) {
  if (admit(w, position)) positionalDiagnostic(position, settings.warningsAreErrors, message, tagOf(w));
}

void warnAtLine(Warning w, uint32_t key, uint32_t inRepeat, uint32_t lineNumber, const std::string& message) {
  if (admit(w, key, inRepeat)) lineDiagnostic(lineNumber, settings.warningsAreErrors, message, tagOf(w));
}

void textWarning(TextWarning kind, uint32_t position, const char* detail) {
  Warning w = OF_TEXT_WARNING[kind];
  if (kind == WARN_NO_DIRECTION || kind == WARN_NO_DURATION) {
    if (warnedOnce[w] || !settings.enabled[w]) return;
    warnedOnce[w] = true;
  } else if (kind == WARN_IGNORED_BYTE) {
    bool continues = position == lastIgnoredByte + 1;
    lastIgnoredByte = position;
    if (continues) return;  // one warning for the bytes of a character, or a run of them
  }
  warnAt(w, position, textWarningText(kind, position, detail));
}

void measureWarning(uint32_t labelPosition, const char* label, bool isLong) {
  uint32_t number = labelPosition == 0 ? 1 : lineAt(labelPosition).number;
  std::string message = "Measure " + cp437TextToUtf8(label) + " is " + (isLong ? "long" : "short");
  // The same bar heard again in a repeat is another bar: it is told apart by the repeat it is in.
  uint32_t inRepeat = 0;
  if (!repeats.empty()) {
    const auto& [at, part] = repeats.back();
    message +=
        std::string(" (in the repeat R") + part + " on line " + std::to_string(lineAt(at).number) + ")";
    inRepeat = at;
  }
  warnAtLine(W_MEASURE, labelPosition, inRepeat, number, message);
}

void voiceWarning(int voiceNumber, const char* message) {
  warnAtLine(W_VOICE, uint32_t(voiceNumber), 0, 0, cp437TextToUtf8(message));
}

void repeat(uint32_t position, char part, bool entering) {
  if (entering)
    repeats.push_back({position, part});
  else if (!repeats.empty())
    repeats.pop_back();
}

void textError(uint32_t position, const char* message) {
  positionalDiagnostic(position, true, cp437TextToUtf8(message), "");
  reported = true;
}

// A message with the path and the system's reason of the file that failed, when one did.
std::string withReason(const std::string& message) {
  const char* path;
  const char* reason;
  std::string text = message;
  if (hostLastFailure(&path, &reason)) text += std::string(": ") + path + ": " + reason;
  hostClearFailure();
  return text;
}

void failure(const char* message) {
  lineDiagnostic(0, true, withReason(cp437TextToUtf8(message)), "");
  reported = true;
}

// ---------------------------------------------------------------------------------------------------
// The instrument bank: the one scorix-play plays the song with, unless --bank-file names another.

BankCheck bankCheck;  // of the file being built

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void instrumentNamed(uint32_t position, const char* name) {
  if (!settings.enabled[W_BANK]) return;
  bool noBank = false;
  std::string warning = instrumentWarning(bankCheck, name, &noBank);
  if (noBank)
    warnAtLine(W_BANK, UINT32_MAX, 0, 0, warning);
  else if (!warning.empty())
    warnAt(W_BANK, position, warning);
}

const BuildListener LISTENER = {
    .textError = textError,
    .measureWarning = measureWarning,
    .voiceWarning = voiceWarning,
    .failure = failure,
    .textWarning = textWarning,
    .instrumentNamed = instrumentNamed,
    .repeat = repeat,
};

// ---------------------------------------------------------------------------------------------------
// The builds.

// Puts the built song, held in memory, at target. False, with the failure shown, when it cannot.
bool placeOutput(const char* target) {
  size_t length = 0;
  const unsigned char* bytes = hostMemoryOutput(&length);
  // Leaving memory mode drops the memory output, and the next open overwrites its target.
  std::vector<unsigned char> song(bytes, bytes + length);
  std::string saved(target);
  hostWriteToMemory(false);
  HostFile* file = hostOpenHostPath(saved.c_str(), FILE_WRITE_BINARY);
  // The failure is the output's, so it names the output file.
  currentFile = saved.c_str();
  bool whole = file && hostWrite(file, song.data(), length) == length;
  bool closed = file && hostClose(file);
  if (!file) lineDiagnostic(0, true, withReason("Cannot open output file"), "");
  else if (!whole || !closed) lineDiagnostic(0, true, withReason("Error closing output file"), "");
  return whole && closed;
}

// What --midi and --bank put beside a .ROL just written at rolPath (in folder); true when all of it
// was put there. The MIDI file is the song the writer kept: what the .ROL file holds.
RolModel writtenSong;
bool writtenSongKept = false;

bool writeExtras(const std::string& rolPath, const std::string& folder) {
  bool ok = true;
  if (settings.midi) {
    if (writtenSongKept) {
      ok = writeMidiFile(writtenSong, midiPathFor(rolPath), currentFile);
    } else {
      lineDiagnostic(0, true, "not enough memory for the MIDI file", "");
      ok = false;
    }
  }
  if (settings.bank) ok = placeBank(folder, installedBankPath(), currentFile) && ok;
  return ok;
}

// One build of path; true when its .ROL was written. outputFile names the .ROL itself, or is empty.
// The paths are Linux paths as they stand; "-" is standard input, named by --name.
bool buildFile(const char* path, const std::string& outputDir, const std::string& outputFile) {
  bool standardInput = std::strcmp(path, "-") == 0;
  currentFile = standardInput ? "<stdin>" : path;
  if (!setUpBatchBuild(path, outputDir, settings.stdinName)) {
    lineDiagnostic(0, true, "Path too long", "");
    return false;
  }
  reported = false;
  warningsGiven = 0;
  lastLine = FIRST_SOURCE_LINE;
  fileLinesRead = false;
  warnedAt.clear();
  std::fill(std::begin(warnedOnce), std::end(warnedOnce), false);
  lastIgnoredByte = UINT32_MAX;
  repeats.clear();
  std::string outputDirOfFile = outputFile.empty() ? outputDir : std::string(".");
  if (!outputFile.empty()) {
    size_t slash = outputFile.rfind('/');
    outputDirOfFile = slash == std::string::npos ? "." : slash == 0 ? "/" : outputFile.substr(0, slash);
  }
  bankCheck = BankCheck{};
  bankCheck.bankFile = settings.bankFile;
  bankCheck.folder = outputDirOfFile;

  // The song is held in memory when it may not reach the disk as the build writes it: it goes to a
  // name of its own, or a warning may yet refuse it.
  bool held = !outputFile.empty() || settings.warningsAreErrors;
  hostWriteToMemory(held);
  buildSong();
  if (settings.printScreen) std::fputs(screenTextUtf8().c_str(), stdout);
  bool written = songWritten;
  if (held && written) {
    if (settings.warningsAreErrors && warningsGiven > 0)
      written = false;
    else
      written = placeOutput(outputFile.empty() ? hostMemoryOutputTarget() : outputFile.c_str());
    reported = true;
  }
  hostWriteToMemory(false);
  currentFile = standardInput ? "<stdin>" : path;
  // A song refused without a message of its own still has to say why the exit status is 1.
  if (!written && !reported) lineDiagnostic(0, true, "No .ROL file written", "");
  if (written && (settings.midi || settings.bank)) {
    char rolPath[PATH_MAX];
    if (outputFile.empty() && !rolOutputPath(rolPath, sizeof rolPath)) return false;
    written = writeExtras(outputFile.empty() ? std::string(rolPath) : outputFile, outputDirOfFile);
  }
  return written;
}

// The watch loop's build: the same build, and where its .ROL went.
std::string watchOutputDir = ".";
std::string watchOutputFile;
bool watchBuild(const char* path, std::string& rolPath) {
  bool written = buildFile(path, watchOutputDir, watchOutputFile);
  if (!watchOutputFile.empty()) {
    rolPath = watchOutputFile;
    return written;
  }
  char mapped[PATH_MAX];
  rolPath = mapNameIn(watchOutputDir.c_str(), rolHeader.signature, mapped, sizeof mapped)
                ? mapped
                : watchOutputDir + "/" + rolHeader.signature;
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  // Character widths as a UTF-8 terminal has them, whatever locale the caller runs in.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  int status = parseArguments(argc, argv);
  if (status >= 0) return status;

  // -o names the file when there is one source and no directory of that name; a directory otherwise.
  std::string outputDir = ".";
  std::string outputFile;
  if (!settings.output.empty()) {
    if (settings.files.size() == 1 && !isDirectory(settings.output))
      outputFile = settings.output;
    else
      outputDir = settings.output;
  }

  initRolHeader();
  buildListener = &LISTENER;
  if (settings.midi) keepWrittenSong(&writtenSong, &writtenSongKept);
  if (settings.watch) {
    watchOutputDir = outputDir;
    watchOutputFile = outputFile;
    return watchFile(settings.files[0], settings.watchOptions, watchBuild);
  }
  bool allWritten = true;
  for (const char* file : settings.files)
    allWritten = buildFile(file, outputDir, outputFile) && allWritten;
  std::fflush(stdout);
  return allWritten ? 0 : 1;
}
