// scorix-lsp: the language server for Scorix songs, over standard input and output.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "lsp/server.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") == 0) continue;  // what some clients pass
    std::fprintf(stderr, "usage: scorix-lsp [--stdio]\n");
    return 1;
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
