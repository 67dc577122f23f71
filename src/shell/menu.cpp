// Program entry and the main menu. (Being written.)
#include "shell/menu.h"

int startUp() { return 0; }
void mainMenu() {}
void drawMenu() {}
void runMenuCommand(int) {}
void showExitNotice() {}
