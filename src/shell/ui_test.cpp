// readLine and pressAnyKey on the script backend.
#include "shell/ui.h"

#include <gtest/gtest.h>

#include <string>

#include "host/console.h"
#include "host/script_backend.h"

// Feeds readLine scripted keys and checks the returned text, the echo on screen, the bells and the
// keys left unread. Each case installs the script backend anew, so its counts start from zero. A
// case ends at Enter or at its maximum, and any key after that has to stay queued for the next
// reader.
TEST(ReadLineTest, Cases) {
  struct Case {
    const char* name;
    std::string keys;
    int maximum;
    std::string text;   // returned
    std::string shown;  // row 12 from column 5
    int bells;
    int keysLeft;
  } cases[] = {
      {"Enter ends the entry", "song\r", 126, "song", "song", 0, 0},
      {"Enter on an empty entry", "\r", 126, "", "", 0, 0},
      {"returns at the maximum, the next key stays", "abcd", 3, "abc", "abc", 0, 1},
      {"backspace erases the last character", "ab\bc\r", 126, "ac", "ac", 0, 0},
      {"backspace on an empty entry does nothing", "\b\bx\r", 126, "x", "x", 0, 0},
      {"control codes ring and are not stored", "\t\x1b\x01\n\x1f" "a\r", 126, "a", "a", 5, 0},
      {"codes 127 to 255 ring", "\x7f\x80\xff" "b\r", 126, "b", "b", 3, 0},
      {"a function key rings once, both codes taken", std::string("\0;", 2) + "c\r", 126, "c", "c",
       1, 0},
      {"a function key whose scan code is printable", std::string("\0H\0S", 4) + "\r", 126, "", "",
       2, 0},
      {"a function key does not count towards the maximum", std::string("\0;", 2) + "xy", 2, "xy",
       "xy", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptBackendInstall();
    // Without the cast, codes from 128 up would turn negative where char is signed.
    for (char key : c.keys) scriptPushKey(static_cast<unsigned char>(key));
    EXPECT_EQ(std::string(readLine(5, 12, int16_t(c.maximum))), c.text);
    std::string row = screenRowTrimmed(12);
    // The entry starts at column 5, so four blanks precede any echo; an empty entry trims to an
    // empty row.
    EXPECT_EQ(row.substr(0, 4), row.empty() ? "" : "    ");
    EXPECT_EQ(row.size() > 4 ? row.substr(4) : "", c.shown);
    EXPECT_EQ(scriptBellCount(), c.bells);
    EXPECT_EQ(scriptKeysLeft(), c.keysLeft);
    EXPECT_EQ(scriptStdout(), "");  // the entry's bell is the console's
    EXPECT_FALSE(scriptKeysExhausted());
  }
}

TEST(ReadLineTest, TakesAtMost127Characters) {
  scriptBackendInstall();
  // No Enter is pushed, so only the maximum can end the entry.
  for (int i = 0; i < 130; ++i) scriptPushKey('a' + i % 26);
  EXPECT_EQ(std::string(readLine(1, 1, 126)).size(), 126u);
  // 130 keys pushed less the 126 taken leaves 4.
  EXPECT_EQ(scriptKeysLeft(), 4);
}

// pressAnyKey reads a single code, so for 0 followed by 59 it returns 0 and leaves 59 queued,
// unlike readLine, which takes both.
TEST(PressAnyKeyTest, TakesOnlyTheFirstCodeOfAFunctionKey) {
  scriptBackendInstall();
  scriptPushKey(0);
  scriptPushKey(59);
  EXPECT_EQ(pressAnyKey(), 0);
  EXPECT_EQ(screenRowTrimmed(23), "Press any key to continue..");
  EXPECT_EQ(scriptKeysLeft(), 1);
}
