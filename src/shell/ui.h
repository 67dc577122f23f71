// The console helpers every screen is built from: text at a position, a box, a line entry, a pause.
#pragma once

#include <cstdint>

/// Puts the cursor at column, row (1-based) and writes the text there through the teletype.
void showAt(int16_t col, int16_t row, const char* text);
/// Draws a single-line box with corners at (left, top) and (right, bottom); the inside is not touched.
void drawBox(int16_t left, int16_t top, int16_t right, int16_t bottom);
/// Takes a line of at most maximum (1..127) printable characters at column, row; returns the shared
/// 128-byte line buffer, which the next call overwrites. Ends at Enter or at the maximum.
char* readLine(int16_t col, int16_t row, int16_t maximum);
/// Writes "Press any key to continue.." at column 1, row 23 and reads one key code, which it returns.
int pressAnyKey();
