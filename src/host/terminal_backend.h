// The terminal backend: the screen model drawn with ncursesw, keys read from the terminal.
#pragma once

/// Takes over the terminal (raw mode, no echo, the model's colours) and installs the backend.
/// Returns 1, or 0 when the terminal cannot be used.
int terminalBackendInstall();
/// Gives the terminal back in its normal state; safe to call more than once.
void terminalBackendRestore();
