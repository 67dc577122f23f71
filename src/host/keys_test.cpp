// The key table: terminal input to DOS key codes.
#include "host/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/key_codes.h"


TEST(KeysTest, Characters) {
  struct Case {
    uint32_t codePoint;
    std::vector<int> dos;
  } cases[] = {
      {'a', {'a'}}, {'Z', {'Z'}}, {' ', {' '}}, {'~', {'~'}}, {13, {13}}, {10, {10}}, {9, {9}},
      {27, {27}}, {3, {3}},        // Ctrl+C is a key, not a signal
      {1, {1}}, {26, {26}}, {127, {8}}, {8, {8}},  // both Backspace codes are 8
      {0, ext(3)},                 // Ctrl+@ is an extended key on DOS
      {0x00E9, {130}},             // é
      {0x00C7, {128}},             // Ç
      {0x2591, {176}},             // ░
      {0x00A0, {255}},             // no-break space
      {0x263A, {1}},               // ☺ is code 1 in code page 437
      {0x4E2D, {}},                // a character code page 437 lacks is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(codes(dosKeyForChar(c.codePoint)), c.dos);
  }
}

TEST(KeysTest, EscapeSequences) {
  struct Case {
    std::string afterEsc;
    std::vector<int> dos;
  } cases[] = {
      // Alt+letter and Alt+digit: the letter key's scan code, either case.
      {"q", ext(16)}, {"p", ext(25)}, {"a", ext(30)}, {"l", ext(38)}, {"z", ext(44)}, {"m", ext(50)},
      {"n", ext(49)}, {"N", ext(49)}, {"1", ext(120)}, {"9", ext(128)}, {"0", ext(129)},
      {"-", {}},
      // xterm, tmux and screen
      {"OP", ext(59)}, {"OS", ext(62)}, {"[15~", ext(63)}, {"[21~", ext(68)}, {"[23~", ext(133)},
      {"[24~", ext(134)}, {"[A", ext(72)}, {"OB", ext(80)}, {"[C", ext(77)}, {"OD", ext(75)},
      {"[H", ext(71)}, {"OF", ext(79)}, {"[1~", ext(71)}, {"[2~", ext(82)}, {"[3~", ext(83)},
      {"[4~", ext(79)}, {"[5~", ext(73)}, {"[6~", ext(81)}, {"[1;5A", ext(72)}, {"[3;2~", ext(83)},
      {"[1;2P", ext(59)}, {"[Z", ext(15)}, {"OM", {13}},
      // rxvt and the Linux console
      {"[11~", ext(59)}, {"[7~", ext(71)}, {"[8~", ext(79)}, {"[[A", ext(59)}, {"[[E", ext(63)},
      // unknown sequences are dropped whole
      {"[99~", {}}, {"[E", {}}, {"[[Z", {}}, {"Ox", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterEsc);
    EXPECT_TRUE(escapeSequenceComplete(c.afterEsc.data(), int(c.afterEsc.size())));
    EXPECT_EQ(codes(dosKeyForEscape(c.afterEsc.data(), int(c.afterEsc.size()))), c.dos);
  }
}

TEST(KeysTest, EscapeSequencesStillArriving) {
  for (const char* partial : {"", "O", "[", "[1", "[1;", "[1;5", "[[", "[15"}) {
    SCOPED_TRACE(partial);
    EXPECT_FALSE(escapeSequenceComplete(partial, int(std::string(partial).size())));
  }
}
