// scorix: the menu program.
#include "host/terminal_backend.h"
#include "shell/menu.h"

// Runs start-up, menu and exit notice, restoring the terminal even when start-up fails.
int main() {
  if (!terminalBackendInstall()) return 1;
  int code = startUp();
  if (code == 0) {
    mainMenu();
    showExitNotice();
  }
  terminalBackendRestore();
  return code;
}
