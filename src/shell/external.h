// "Edit file", "Play song" and "Shell to DOS": handing the terminal to another program.
#pragma once

/// Starts the configured editor on the source file: 0 started, -1 no editor or no name, -2 failed to start.
int editSource();
/// Starts the configured player on the .ROL file: 0 started, -1 no player or no name, -2 failed to start.
int playSong();
/// Starts the command interpreter and waits for it.
void shellToDos();
