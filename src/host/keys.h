// Terminal input as DOS key codes: typed characters, extended keys and escape sequences. No terminal
// library here: the terminal backend maps its own key codes onto these.
#pragma once

#include <cstdint>

/// One DOS key: a character code (count 1) or an extended key, 0 and then its scan code (count 2).
/// Count 0: the input has no DOS key and is dropped.
struct DosKey {
  int count;
  uint8_t codes[2];
};

/// BIOS scan codes of the extended keys.
enum ScanCode : uint8_t {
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

/// A character code as a DOS key (count 1).
DosKey dosCharKey(uint8_t code);
/// An extended key, 0 and then its scan code (count 2).
DosKey dosExtendedKey(uint8_t scan);
/// Function key F1..F12 (n 1..12) as its DOS key; count 0 for any other n.
DosKey dosFunctionKey(int n);
/// A typed character, as a Unicode code point: ASCII as itself (Enter 13, Tab 9, Esc 27, Ctrl+letter
/// 1..26), Backspace 127 as 8, Ctrl+@ (NUL) as 0 and 3, any other character as its code page 437 code.
DosKey dosKeyForChar(uint32_t codePoint);
/// True when the bytes read after an ESC make a whole key: one character (Alt+key), an SS3 pair ("OP"),
/// or a CSI sequence up to its final byte ("[A", "[15~", "[1;5A", the console's "[[A").
bool escapeSequenceComplete(const char* afterEscape, int length);
/// The DOS key of the bytes after an ESC that the terminal library left undecoded: Alt+letter or
/// Alt+digit, or a cursor or function key of the xterm, rxvt and Linux console families (modifiers are
/// dropped: Ctrl+Up is Up). Count 0 when unknown.
DosKey dosKeyForEscape(const char* afterEscape, int length);
