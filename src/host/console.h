// The DOS text console: an 80 x 25 screen model with colours and a cursor, key input, and the backend that shows it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

/// One character cell: a code page 437 byte and a DOS attribute (background << 4 | text colour).
struct Cell {
  uint8_t ch;
  uint8_t attr;
};

/// The whole screen. The cursor is 0-based here; the console calls below take 1-based positions.
struct ScreenModel {
  Cell cells[SCREEN_ROWS][SCREEN_COLS];
  int col;       // 0 .. 79
  int row;       // 0 .. 24
  uint8_t attr;  // attribute of later output and clears
};

/// What shows the model and supplies keys. Plain function pointers, chosen at start-up.
struct ConsoleBackend {
  void (*present)(const ScreenModel& screen);     // show the model (before key reads, before a child runs)
  int (*readKey)();                               // one DOS key code 0..255, waits for it
  void (*ring)();                                 // sound the bell
  void (*writeStdout)(const char* text, size_t length);  // the program's standard output
  void (*suspend)();                              // hand the terminal to a child program
  void (*resume)();                               // take it back; the whole screen is drawn again
};

/// Installs the backend every console call goes through (it must outlive its use).
void consoleSetBackend(const ConsoleBackend* backend);
/// The backend installed last (null before the first).
const ConsoleBackend* consoleBackend();
/// The screen model as it stands.
const ScreenModel& consoleScreen();
/// Sets the screen to its program-start state: blank in light grey on black, cursor top left.
void consoleReset();

/// The whole screen becomes blank in the current colours; the cursor goes to column 1, row 1.
void conClearScreen();
/// Blanks from the cursor to column 80 of its row in the current colours; the cursor stays.
void conClearEol();
/// Moves the cursor; column 1..80, row 1..25 (out of range values are ignored, as on DOS).
void conGotoXY(int col, int row);
/// The cursor's column, 1..80.
int conWhereX();
/// The cursor's row, 1..25.
int conWhereY();
/// Colour of later output: 0..15 of the 16-colour text palette.
void conSetTextColor(int colour);
/// Background of later output and clears: 0..7.
void conSetBackground(int colour);
/// Teletype output of one byte: BEL rings, BS, CR and LF move, others are written; wraps and scrolls.
void conPutChar(uint8_t ch);
/// Teletype output of a NUL-ended text.
void conWrite(const char* text);
/// printf-style formatting, then teletype output (at most 1023 characters).
void conPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Shows the screen, then reads one key code (0..255); extended keys arrive as 0 then the scan code.
int conReadKey();
/// Writes to the program's standard output (the menu beep, the shell messages).
void stdoutWrite(const char* text);
/// Shows the screen and hands the terminal to a child program.
void consoleSuspend();
/// Takes the terminal back after a child program and draws the whole screen again.
void consoleResume();
