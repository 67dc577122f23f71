// Program entry and the main menu.
#include "shell/menu.h"

#include "pipeline/build_song.h"
#include "host/console.h"
#include "rol/rol_header.h"
#include "shell/config.h"
#include "shell/external.h"
#include "shell/ui.h"

namespace {

// Prepares the console and configuration, then runs a loop that redraws the menu, reads one key
// code and dispatches it. Each command returns to that loop, so the screen is drawn afresh before
// the next read. A caller runs startUp first and enters the menu only on 0.
struct MenuLine {
  int16_t col, row;
  const char* text;
};

const MenuLine MENU_LINES[] = {
    {31, 7, "Available options"},  {30, 9, "1.) Set file name"},   {30, 10, "2.) Edit file"},
    {30, 11, "3.) Build .ROL file"}, {30, 12, "4.) Change defaults"}, {30, 13, "5.) Play song"},
    {30, 14, "6.) Unused"},          {30, 15, "7.) Unused"},          {30, 16, "8.) Shell to DOS"},
    {30, 17, "9.) Exit program"},    {34, 19, "Enter option: "},
};

// The beep goes to standard output, not through the screen.
void beep() { stdoutWrite("\a"); }

}  // namespace

int startUp() {
  conClearScreen();
  conSetTextColor(15);
  conSetBackground(0);
  initRolHeader();
  return loadConfig();
}

void mainMenu() {
  for (;;) {
    drawMenu();
    int key = conReadKey();
    // Codes are taken singly, so an extended key counts as two: Up sends 0 and then 'H', which
    // makes two beeps and two redraws.
    if (key == '9') {
      conClearScreen();
      return;
    }
    runMenuCommand(key);
  }
}

void drawMenu() {
  conClearScreen();
  showAt(30, 1, "Scorix Version " SCORIX_VERSION);
  drawBox(28, 5, 50, 20);
  for (const MenuLine& line : MENU_LINES) showAt(line.col, line.row, line.text);
  // The prompt starts at column 34 and is 14 characters long, so input belongs at 34 + 14 = 48.
  conGotoXY(48, 19);
}

void runMenuCommand(int key) {
  switch (key) {
  case '1': promptSourceName(); return;
  case '2': editSource(); return;
  case '3': buildSong(); return;
  case '4': changeDefaults(); return;
  case '5': playSong(); return;
  case '8': shellToDos(); return;
  default: beep(); return;
  }
}

void showExitNotice() {
  conClearScreen();
  showAt(30, 1, "Scorix Version " SCORIX_VERSION);
  showAt(18, 3, "Copyright (C) The Scorix developers. All rights reserved.");
  conGotoXY(1, 23);
}
