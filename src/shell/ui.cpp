// showAt, drawBox, readLine and pressAnyKey over the console.
#include "shell/ui.h"

#include "host/console.h"

namespace {
// Positions text, draws boxes and takes keyboard input through the console. Line entry stores its
// characters here and returns this buffer, so a caller has to use or copy the text before asking
// for another line.
char lineBuffer[128];
}

void showAt(int16_t col, int16_t row, const char* text) {
  conGotoXY(col, row);
  conWrite(text);
}

void drawBox(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  conGotoXY(left, top);
  conPrintf("%c", 218);
  for (int col = left + 1; col < right; ++col) {
    conGotoXY(col, top);
    conPrintf("%c", 196);
  }
  // No cursor move is needed: the last edge character leaves the cursor at the right column, as
  // does the left corner when the box has no columns between.
  conPrintf("%c", 191);
  for (int row = top + 1; row < bottom; ++row) {
    conGotoXY(left, row);
    conPrintf("%c", 179);
    conGotoXY(right, row);
    conPrintf("%c", 179);
  }
  conGotoXY(left, bottom);
  conPrintf("%c", 192);
  for (int col = left + 1; col < right; ++col) {
    conGotoXY(col, bottom);
    conPrintf("%c", 196);
  }
  conPrintf("%c", 217);
}

char* readLine(int16_t col, int16_t row, int16_t maximum) {
  if (maximum > 127) maximum = 127;
  conGotoXY(col, row);
  int count = 0;
  for (;;) {
    int code = conReadKey();
    // Code 0 itself still reaches the bell below, so a function key takes two codes but rings
    // once.
    if (code == 0) {
      conReadKey();  // the scan code of a function or cursor key goes with it
    }
    if (code == 8 && count > 0) {
      conWrite("\b \b");
      --count;
    }
    if (code >= 32 && code <= 126) {
      conPutChar(uint8_t(code));
      lineBuffer[count++] = char(code);
    } else if (code != 8 && code != 13) {
      conPutChar(7);
    }
    if (code == 13 || count >= maximum) break;
  }
  lineBuffer[count] = 0;
  return lineBuffer;
}

int pressAnyKey() {
  showAt(1, 23, "Press any key to continue..");
  return conReadKey();
}
