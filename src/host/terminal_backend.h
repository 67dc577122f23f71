// The terminal backend: the screen model drawn with ncursesw, keys read from the terminal.
#pragma once

#include "host/keys.h"

/// Takes over the terminal (raw mode, no echo, the model's colours) and installs the backend.
/// Returns 1, or 0 when the terminal cannot be used.
int terminalBackendInstall();
/// Gives the terminal back in its normal state; safe to call more than once.
void terminalBackendRestore();
/// A curses key code (KEY_F(1), KEY_HOME, ...) as its DOS key; count 0 for codes without one.
DosKey dosKeyForCursesKey(int keyCode);
