// Program entry and the main menu.
#pragma once

/// Clears the screen, sets white on black, fills the ROL header constants, loads the configuration.
/// Returns 0, or the exit code 255 when the configuration can be neither read nor created.
int startUp();
/// The menu loop; returns when the user presses 9.
void mainMenu();
/// Draws the menu screen and leaves the cursor behind the prompt.
void drawMenu();
/// Runs the command bound to the key, or beeps.
void runMenuCommand(int key);
/// The last screen of a run.
void showExitNotice();
