// The terminal backend. (Being written.)
#include "host/terminal_backend.h"

#include <curses.h>

int terminalBackendInstall() { return 0; }
void terminalBackendRestore() {}
