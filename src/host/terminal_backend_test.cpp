// The terminal backend's own table: curses key codes to DOS keys.
#include "host/terminal_backend.h"

#include <gtest/gtest.h>

#include <vector>

// Checks dosKeyForCursesKey against a table of curses keys and the DOS codes expected for them.
// The macro has to be defined before curses.h is included, because the header tests it.
#define NCURSES_NOMACROS 1
#include <curses.h>

#include "tests/support/key_codes.h"

namespace {

// F11 and F12 do not continue the run of F1 to F10: 59 to 68 is followed by 133 and 134. F13, the
// mouse and a resize expect an empty list, meaning no key.
TEST(TerminalBackendTest, CursesKeyCodes) {
  struct Case {
    int key;
    std::vector<int> dos;
  } cases[] = {
      {KEY_F(1), ext(59)},  {KEY_F(2), ext(60)},   {KEY_F(3), ext(61)},   {KEY_F(4), ext(62)},
      {KEY_F(5), ext(63)},  {KEY_F(6), ext(64)},   {KEY_F(7), ext(65)},   {KEY_F(8), ext(66)},
      {KEY_F(9), ext(67)},  {KEY_F(10), ext(68)},  {KEY_F(11), ext(133)}, {KEY_F(12), ext(134)},
      {KEY_HOME, ext(71)},  {KEY_UP, ext(72)},     {KEY_PPAGE, ext(73)},  {KEY_LEFT, ext(75)},
      {KEY_RIGHT, ext(77)}, {KEY_END, ext(79)},    {KEY_DOWN, ext(80)},   {KEY_NPAGE, ext(81)},
      {KEY_IC, ext(82)},    {KEY_DC, ext(83)},     {KEY_BTAB, ext(15)},   {KEY_BACKSPACE, {8}},
      {KEY_ENTER, {13}},    {KEY_F(13), {}},       {KEY_MOUSE, {}},       {KEY_RESIZE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(codes(dosKeyForCursesKey(c.key)), c.dos);
  }
}

}  // namespace
