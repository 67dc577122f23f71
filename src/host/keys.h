// Terminal input as DOS key codes: typed characters, curses function-key codes and escape sequences.
#pragma once

#include <cstdint>

/// One DOS key: a character code (count 1) or an extended key, 0 and then its scan code (count 2).
/// Count 0: the input has no DOS key and is dropped.
struct DosKey {
  int count;
  uint8_t codes[2];
};

/// A typed character, as a Unicode code point: ASCII as itself (Enter 13, Tab 9, Esc 27, Ctrl+letter
/// 1..26), Backspace 127 as 8, Ctrl+@ (NUL) as 0 and 3, any other character as its code page 437 code.
DosKey dosKeyForChar(uint32_t codePoint);
/// A curses key code (KEY_F(1), KEY_HOME, ...) as its DOS key; count 0 for codes without one.
DosKey dosKeyForCursesKey(int keyCode);
/// True when the bytes read after an ESC make a whole key: one character (Alt+key), an SS3 pair ("OP"),
/// or a CSI sequence up to its final byte ("[A", "[15~", "[1;5A", the console's "[[A").
bool escapeSequenceComplete(const char* afterEscape, int length);
/// The DOS key of the bytes after an ESC that the terminal library left undecoded: Alt+letter or
/// Alt+digit, or a cursor or function key of the xterm, rxvt and Linux console families (modifiers are
/// dropped: Ctrl+Up is Up). Count 0 when unknown.
DosKey dosKeyForEscape(const char* afterEscape, int length);
