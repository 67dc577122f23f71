// scorix: the menu program. Takes --help and --version; other arguments are ignored. The exit code is
// 0, 255 when tonix.cfg can be neither read nor created, 1 without a terminal, 2 for an unknown option.
#include <getopt.h>

#include <cstdio>

#include "host/terminal_backend.h"
#include "shell/config.h"
#include "shell/menu.h"

namespace {

const char HELP[] =
    "usage: scorix [--help] [--version]\n"
    "The Scorix menu: set the song's file name, edit it, build its AdLib .ROL file, play it, or\n"
    "change the defaults, on an 80 x 25 text screen. The settings are kept in tonix.cfg in the\n"
    "current directory, which the first start creates. Keys 1 to 5, 8 (a shell) and 9 (exit).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "See scorix(1), the notation in scorix(5), and the batch compiler scorix-build(1).\n";

// -1 to start the menu; otherwise the exit status to end with at once.
int parseArguments(int argc, char** argv) {
  static const option OPTIONS[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int id; (id = getopt_long(argc, argv, "h", OPTIONS, nullptr)) != -1;) {
    switch (id) {
    case 'h': std::fputs(HELP, stdout); return 0;
    case 'V': std::printf("scorix (Scorix) %s\n", SCORIX_VERSION); return 0;
    default:
      std::fprintf(stderr, "scorix: unknown option: %s\nTry 'scorix --help' for more information.\n",
                   argv[optind - 1]);
      return 2;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = parseArguments(argc, argv); status >= 0) return status;
  if (!terminalBackendInstall()) {
    std::fputs("scorix: needs a terminal on standard input and output, of a TERM type it knows\n", stderr);
    return 1;
  }
  int code = startUp();
  if (code == 0) {
    mainMenu();
    showExitNotice();
  }
  terminalBackendRestore();
  // The screen says what failed in its own words; the file and the system's reason come after it.
  if (*configFailure()) std::fprintf(stderr, "scorix: %s\n", configFailure());
  return code;
}
