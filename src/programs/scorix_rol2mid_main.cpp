// scorix-rol2mid: any ROL file to a Standard MIDI File.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "programs/song_travel.h"

namespace {

constexpr const char* PROGRAM = "scorix-rol2mid";
constexpr int EXIT_USAGE = 2;

const char HELP[] =
    "usage: scorix-rol2mid [-o OUT.MID] SONG.ROL\n"
    "Converts an AdLib ROL song, written by Scorix or by any other program, to a type 1\n"
    "Standard MIDI File: a track per voice, General MIDI programs from the instrument names,\n"
    "the drums of percussive mode on channel 10.\n"
    "\n"
    "  -o, --output=FILE  write FILE (default: SONG.MID beside SONG.ROL)\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when the MIDI file was written, 1 when it could not be, 2 on a usage error.\n";

// The entry of zeros ends the table for getopt_long. Version has no short letter in the option
// string, so its 'V' is reached only through --version.
const option OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Returns the exit status, so that main can report the mistake and leave in one statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM, message.c_str(), PROGRAM);
  return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  opterr = 0;  // the messages are ours, in one form
  for (int c; (c = getopt_long(argc, argv, ":o:h", OPTIONS, nullptr)) != -1;) {
    switch (c) {
    case 'o': output = optarg; break;
    case 'h': std::fputs(HELP, stdout); return 0;
    case 'V': std::printf("%s (Scorix) %s\n", PROGRAM, SCORIX_VERSION); return 0;
    case ':': return usageError(std::string("option needs an argument: ") + argv[optind - 1]);
    default:
      // optopt holds the letter of an unknown short option, and 0 for an unknown long one, which
      // is then quoted as it was typed.
      return usageError("unknown option: " +
                        (optopt ? std::string("-") + char(optopt) : std::string(argv[optind - 1])));
    }
  }
  if (argc - optind != 1) return usageError("one SONG.ROL is needed");
  std::string input = argv[optind];
  // The default keeps the folder and follows the letter case of the extension: SONG.ROL gives
  // SONG.MID and song.rol gives song.mid.
  if (output.empty()) output = midiPathFor(input);
  // The third argument is the label put before messages, so errors name the song; convertRolToMidi
  // has printed them itself by the time it returns false.
  return convertRolToMidi(input, output, input) ? 0 : 1;
}
