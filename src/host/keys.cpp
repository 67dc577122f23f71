// The key table: what the terminal sends, as the key codes a DOS program read from the BIOS.
#include "host/keys.h"

#include <cstring>

#include "host/cp437.h"

namespace {

// Scan codes of the letter keys, A to Z, which Alt+letter reports.
const uint8_t LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

DosKey none() { return DosKey{0, {0, 0}}; }

// The number in "[15~" style sequences, "[1;5~" giving 1.
int firstNumber(const char* s, int length) {
  // Starts after the '[' and stops at the first character that is no digit, so a modifier after
  // ';' is ignored. Without digits the result is 0, which tildeKey does not know.
  int n = 0;
  for (int i = 1; i < length && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

// The numbers skip 16 and 22, so the amount subtracted grows by one after each gap: 15 - 10 is F5,
// 17 - 11 is F6, 23 - 12 is F11.
DosKey tildeKey(int n) {
  switch (n) {
  case 1: case 7: return dosExtendedKey(SCAN_HOME);
  case 2: return dosExtendedKey(SCAN_INSERT);
  case 3: return dosExtendedKey(SCAN_DELETE);
  case 4: case 8: return dosExtendedKey(SCAN_END);
  case 5: return dosExtendedKey(SCAN_PGUP);
  case 6: return dosExtendedKey(SCAN_PGDN);
  case 11: case 12: case 13: case 14: case 15: return dosFunctionKey(n - 10);
  case 17: case 18: case 19: case 20: case 21: return dosFunctionKey(n - 11);
  case 23: case 24: return dosFunctionKey(n - 12);
  default: return none();
  }
}

// The final letter of a CSI or SS3 sequence.
DosKey letterKey(char c) {
  switch (c) {
  case 'A': return dosExtendedKey(SCAN_UP);
  case 'B': return dosExtendedKey(SCAN_DOWN);
  case 'C': return dosExtendedKey(SCAN_RIGHT);
  case 'D': return dosExtendedKey(SCAN_LEFT);
  case 'H': return dosExtendedKey(SCAN_HOME);
  case 'F': return dosExtendedKey(SCAN_END);
  // P to S are consecutive letters: 'R' gives 2 + 1, F3.
  case 'P': case 'Q': case 'R': case 'S': return dosFunctionKey(c - 'P' + 1);
  case 'Z': return dosExtendedKey(SCAN_SHIFT_TAB);
  default: return none();
  }
}

}  // namespace

DosKey dosCharKey(uint8_t c) { return DosKey{1, {c, 0}}; }
DosKey dosExtendedKey(uint8_t scan) { return DosKey{2, {0, scan}}; }

DosKey dosFunctionKey(int n) {
  // F10 gives 59 + 10 - 1 = 68; F11 and F12 lie outside this run and need their own codes.
  if (n >= 1 && n <= 10) return dosExtendedKey(uint8_t(SCAN_F1 + n - 1));
  if (n == 11) return dosExtendedKey(SCAN_F11);
  if (n == 12) return dosExtendedKey(SCAN_F12);
  return none();
}

DosKey dosKeyForChar(uint32_t codePoint) {
  // 0 must be caught before the ASCII test, which would make it a plain character 0 instead of the
  // pair 0 and 3.
  if (codePoint == 0) return dosExtendedKey(SCAN_CTRL_AT);
  if (codePoint == 127) return dosCharKey(8);
  if (codePoint < 127) return dosCharKey(uint8_t(codePoint));
  int dos = unicodeToCp437(codePoint);
  if (dos <= 0) return none();
  return dosCharKey(uint8_t(dos));
}

// Past the prefix only the last byte is examined, so this suits a buffer tested after each byte
// added.
bool escapeSequenceComplete(const char* s, int length) {
  if (length < 1) return false;
  if (s[0] == 'O') return length >= 2;
  if (s[0] != '[') return true;
  if (length < 2) return false;
  // This must come before the final byte test: the second '[' is 0x5B and would end "[[A" one byte
  // early.
  if (s[1] == '[') return length >= 3;
  unsigned char last = static_cast<unsigned char>(s[length - 1]);
  return last >= 0x40 || last < 0x20;  // a final byte, or a byte that cannot go on
}

// Expects a whole sequence. A lone "O" is taken as Alt+O, scan code 24, although
// escapeSequenceComplete still waits for a byte after it.
DosKey dosKeyForEscape(const char* s, int length) {
  if (length == 1) {
    char c = s[0];
    if (c >= 'a' && c <= 'z') return dosExtendedKey(LETTER_SCAN[c - 'a']);
    if (c >= 'A' && c <= 'Z') return dosExtendedKey(LETTER_SCAN[c - 'A']);
    if (c >= '1' && c <= '9') return dosExtendedKey(uint8_t(SCAN_ALT_1 + (c - '1')));
    if (c == '0') return dosExtendedKey(uint8_t(SCAN_ALT_1 + 9));
    return none();
  }
  if (length == 2 && s[0] == 'O') {
    if (s[1] == 'M') return dosCharKey(13);  // keypad Enter in application mode
    return letterKey(s[1]);
  }
  // Tested before the general '[' case, where letterKey would turn "[[A" into Up instead of F1.
  if (length == 3 && s[0] == '[' && s[1] == '[') {
    if (s[2] >= 'A' && s[2] <= 'E') return dosFunctionKey(s[2] - 'A' + 1);
    return none();
  }
  if (length >= 2 && s[0] == '[') {
    char last = s[length - 1];
    if (last == '~') return tildeKey(firstNumber(s, length));
    return letterKey(last);
  }
  return none();
}
