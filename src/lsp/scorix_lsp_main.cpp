// scorix-lsp: the language server for Scorix songs, over standard input and output.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "lsp/server.h"

namespace {

const char HELP[] =
    "usage: scorix-lsp [--stdio]\n"
    "A language server for Scorix songs over standard input and output: editors show the build's\n"
    "errors and warnings as you type, the note under the cursor, the parts and measures, and play\n"
    "from the bar under the cursor (the command scorix.playFromHere).\n"
    "\n"
    "Options:\n"
    "  --stdio               talk over standard input and output (the only way; for the clients\n"
    "                        that pass it)\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "See scorix-lsp(1) and editors/README.md.\n";

int usageError(const char* arg) {
  std::fprintf(stderr, "scorix-lsp: unknown option: %s\nTry 'scorix-lsp --help' for more information.\n", arg);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") == 0) continue;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(HELP, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("scorix-lsp (Scorix) %s\n", SCORIX_VERSION);
      return 0;
    }
    return usageError(argv[i]);
  }
  // The players started by "play from here" are not waited for: the system reaps them.
  std::signal(SIGCHLD, SIG_IGN);
  // The protocol owns standard output: whatever else would be written there goes to standard error.
  int protocol = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  FILE* output = fdopen(protocol, "wb");
  if (!output) return 1;
  return serveLanguage(stdin, output);
}
