// The screen model and the teletype rules every console operation follows.
#include "host/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Output calls change only this model; the backend sees it when conReadKey or consoleSuspend
// passes it to present. Every cursor move keeps col in 0..79 and row in 0..24, so cells are
// indexed without a check.
ScreenModel screen;
const ConsoleBackend* backend = nullptr;

void blankRow(int row, int fromCol) {
  for (int c = fromCol; c < SCREEN_COLS; ++c) screen.cells[row][c] = {' ', screen.attr};
}

void scrollUp() {
  // The source and target rows overlap, which memmove allows and memcpy does not.
  std::memmove(&screen.cells[0], &screen.cells[1], sizeof(screen.cells[0]) * (SCREEN_ROWS - 1));
  blankRow(SCREEN_ROWS - 1, 0);
}

void lineFeed() {
  // From row 24 the increment gives 25, one past the array, so the text scrolls and the cursor
  // returns to 24.
  if (++screen.row == SCREEN_ROWS) {
    scrollUp();
    screen.row = SCREEN_ROWS - 1;
  }
}

}  // namespace

void consoleSetBackend(const ConsoleBackend* b) { backend = b; }
const ConsoleBackend* consoleBackend() { return backend; }
const ScreenModel& consoleScreen() { return screen; }

void consoleReset() {
  // Set before the clear, because blankRow fills cells with the current attribute.
  screen.attr = 0x07;
  conClearScreen();
}

void conClearScreen() {
  for (int r = 0; r < SCREEN_ROWS; ++r) blankRow(r, 0);
  screen.col = 0;
  screen.row = 0;
}

void conClearEol() { blankRow(screen.row, screen.col); }

void conGotoXY(int col, int row) {
  if (col < 1 || col > SCREEN_COLS || row < 1 || row > SCREEN_ROWS) return;
  screen.col = col - 1;
  screen.row = row - 1;
}

int conWhereX() { return screen.col + 1; }
int conWhereY() { return screen.row + 1; }

void conSetTextColor(int colour) { screen.attr = uint8_t((screen.attr & 0xF0) | (colour & 0x0F)); }
// Keeps the text colour in the low four bits: attribute 0x0F with background 1 becomes 0x1F.
void conSetBackground(int colour) { screen.attr = uint8_t((screen.attr & 0x0F) | ((colour & 0x07) << 4)); }

void conPutChar(uint8_t ch) {
  switch (ch) {
  case 7:
    if (backend && backend->ring) backend->ring();
    return;  // no glyph, no move
  case 8:
    if (screen.col > 0) --screen.col;
    return;
  case 13:
    screen.col = 0;
    return;
  case 10:
    lineFeed();  // same column
    return;
  default:
    screen.cells[screen.row][screen.col] = {ch, screen.attr};
    // The wrap comes at once, not with the next character, so filling the bottom right cell
    // already scrolls.
    if (++screen.col == SCREEN_COLS) {
      screen.col = 0;
      lineFeed();
    }
  }
}

void conWrite(const char* text) {
  for (; *text; ++text) conPutChar(uint8_t(*text));
}

void conPrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  conWrite(text);
}

int conReadKey() {
  // With no backend to wait on, the caller gets Esc at once.
  if (!backend) return 27;
  if (backend->present) backend->present(screen);
  // Unlike the other callbacks, readKey is called without a null check, so a backend must supply
  // it.
  return backend->readKey() & 0xFF;
}

void stdoutWrite(const char* text) {
  if (backend && backend->writeStdout) backend->writeStdout(text, std::strlen(text));
}

void consoleSuspend() {
  if (!backend) return;
  if (backend->present) backend->present(screen);
  if (backend->suspend) backend->suspend();
}

void consoleResume() {
  if (backend && backend->resume) backend->resume();
}
