// The key table: what the terminal sends, as the key codes a DOS program read from the BIOS.
#include "host/keys.h"

#define NCURSES_NOMACROS 1
#include <curses.h>

#include <cstring>

#include "host/cp437.h"

namespace {

// BIOS scan codes of the extended keys.
enum : uint8_t {
  SCAN_F1 = 59,  // F1..F10 are 59..68
  SCAN_F11 = 133,
  SCAN_F12 = 134,
  SCAN_HOME = 71,
  SCAN_UP = 72,
  SCAN_PGUP = 73,
  SCAN_LEFT = 75,
  SCAN_RIGHT = 77,
  SCAN_END = 79,
  SCAN_DOWN = 80,
  SCAN_PGDN = 81,
  SCAN_INSERT = 82,
  SCAN_DELETE = 83,
  SCAN_SHIFT_TAB = 15,
  SCAN_CTRL_AT = 3,
  SCAN_ALT_1 = 120,  // Alt+1..Alt+9 are 120..128, Alt+0 129
};

// Scan codes of the letter keys, A to Z, which Alt+letter reports.
const uint8_t LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct CursesKey {
  int code;
  uint8_t scan;
};

const CursesKey CURSES_KEYS[] = {
    {KEY_HOME, SCAN_HOME}, {KEY_UP, SCAN_UP},       {KEY_PPAGE, SCAN_PGUP},    {KEY_LEFT, SCAN_LEFT},
    {KEY_RIGHT, SCAN_RIGHT}, {KEY_END, SCAN_END},   {KEY_DOWN, SCAN_DOWN},     {KEY_NPAGE, SCAN_PGDN},
    {KEY_IC, SCAN_INSERT}, {KEY_DC, SCAN_DELETE},   {KEY_SLEFT, SCAN_LEFT},    {KEY_SRIGHT, SCAN_RIGHT},
    {KEY_SR, SCAN_UP},     {KEY_SF, SCAN_DOWN},     {KEY_SHOME, SCAN_HOME},    {KEY_SEND, SCAN_END},
    {KEY_SDC, SCAN_DELETE}, {KEY_A1, SCAN_HOME},    {KEY_A3, SCAN_PGUP},       {KEY_C1, SCAN_END},
    {KEY_C3, SCAN_PGDN},   {KEY_BTAB, SCAN_SHIFT_TAB},
};

DosKey none() { return DosKey{0, {0, 0}}; }
DosKey code(uint8_t c) { return DosKey{1, {c, 0}}; }
DosKey extended(uint8_t scan) { return DosKey{2, {0, scan}}; }

DosKey functionKey(int n) {  // n 1..12
  if (n >= 1 && n <= 10) return extended(uint8_t(SCAN_F1 + n - 1));
  if (n == 11) return extended(SCAN_F11);
  if (n == 12) return extended(SCAN_F12);
  return none();
}

// The number in "[15~" style sequences, "[1;5~" giving 1.
int firstNumber(const char* s, int length) {
  int n = 0;
  for (int i = 1; i < length && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

DosKey tildeKey(int n) {
  switch (n) {
  case 1: case 7: return extended(SCAN_HOME);
  case 2: return extended(SCAN_INSERT);
  case 3: return extended(SCAN_DELETE);
  case 4: case 8: return extended(SCAN_END);
  case 5: return extended(SCAN_PGUP);
  case 6: return extended(SCAN_PGDN);
  case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10);
  case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11);
  case 23: case 24: return functionKey(n - 12);
  default: return none();
  }
}

// The final letter of a CSI or SS3 sequence.
DosKey letterKey(char c) {
  switch (c) {
  case 'A': return extended(SCAN_UP);
  case 'B': return extended(SCAN_DOWN);
  case 'C': return extended(SCAN_RIGHT);
  case 'D': return extended(SCAN_LEFT);
  case 'H': return extended(SCAN_HOME);
  case 'F': return extended(SCAN_END);
  case 'P': case 'Q': case 'R': case 'S': return functionKey(c - 'P' + 1);
  case 'Z': return extended(SCAN_SHIFT_TAB);
  default: return none();
  }
}

}  // namespace

DosKey dosKeyForChar(uint32_t codePoint) {
  if (codePoint == 0) return extended(SCAN_CTRL_AT);
  if (codePoint == 127) return code(8);
  if (codePoint < 127) return code(uint8_t(codePoint));
  int dos = unicodeToCp437(codePoint);
  if (dos <= 0) return none();
  return code(uint8_t(dos));
}

DosKey dosKeyForCursesKey(int keyCode) {
  if (keyCode == KEY_BACKSPACE) return code(8);
  if (keyCode == KEY_ENTER) return code(13);
  if (keyCode >= KEY_F(1) && keyCode <= KEY_F(12)) return functionKey(keyCode - KEY_F0);
  for (const CursesKey& key : CURSES_KEYS) {
    if (key.code == keyCode) return extended(key.scan);
  }
  return none();
}

bool escapeSequenceComplete(const char* s, int length) {
  if (length < 1) return false;
  if (s[0] == 'O') return length >= 2;
  if (s[0] != '[') return true;
  if (length < 2) return false;
  if (s[1] == '[') return length >= 3;
  unsigned char last = static_cast<unsigned char>(s[length - 1]);
  return last >= 0x40 || last < 0x20;  // a final byte, or a byte that cannot go on
}

DosKey dosKeyForEscape(const char* s, int length) {
  if (length == 1) {
    char c = s[0];
    if (c >= 'a' && c <= 'z') return extended(LETTER_SCAN[c - 'a']);
    if (c >= 'A' && c <= 'Z') return extended(LETTER_SCAN[c - 'A']);
    if (c >= '1' && c <= '9') return extended(uint8_t(SCAN_ALT_1 + (c - '1')));
    if (c == '0') return extended(uint8_t(SCAN_ALT_1 + 9));
    return none();
  }
  if (length == 2 && s[0] == 'O') {
    if (s[1] == 'M') return code(13);  // keypad Enter in application mode
    return letterKey(s[1]);
  }
  if (length == 3 && s[0] == '[' && s[1] == '[') {
    if (s[2] >= 'A' && s[2] <= 'E') return functionKey(s[2] - 'A' + 1);
    return none();
  }
  if (length >= 2 && s[0] == '[') {
    char last = s[length - 1];
    if (last == '~') return tildeKey(firstNumber(s, length));
    return letterKey(last);
  }
  return none();
}
