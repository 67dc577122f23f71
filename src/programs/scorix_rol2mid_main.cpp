// scorix-rol2mid: any ROL file to a Standard MIDI File.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "programs/song_travel.h"

namespace {

const char USAGE[] = "usage: scorix-rol2mid [-o OUT.MID] SONG.ROL\n";
const char HELP[] =
    "Converts an AdLib ROL song, written by Scorix or by any other program, to a type 1\n"
    "Standard MIDI File: a track per voice, General MIDI programs from the instrument names,\n"
    "the drums of percussive mode on channel 10.\n"
    "\n"
    "  -o, --output FILE  write FILE (default: SONG.MID beside SONG.ROL)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when the MIDI file was written, 1 when it could not be, 2 on a usage error.\n";

const option OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  for (int c; (c = getopt_long(argc, argv, "o:hV", OPTIONS, nullptr)) != -1;) {
    switch (c) {
    case 'o': output = optarg; break;
    case 'h': std::fputs(USAGE, stdout); std::fputs(HELP, stdout); return 0;
    case 'V': std::puts("scorix-rol2mid (Scorix) 3.0"); return 0;
    default: std::fputs(USAGE, stderr); return 2;
    }
  }
  if (argc - optind != 1) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::string input = argv[optind];
  if (output.empty()) output = midiPathFor(input);
  return convertRolToMidi(input, output, input) ? 0 : 1;
}
