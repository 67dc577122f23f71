// scorix: the menu program. Arguments are ignored; the exit code is 0, or 255 when tonix.cfg can be
// neither read nor created.
#include <cstdio>

#include "host/terminal_backend.h"
#include "shell/menu.h"

int main() {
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
  return code;
}
