// The DOS text rule on runs of bytes, copied and in place.
#include "host/dos_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each raw text through takeDosText twice, into a separate buffer and onto itself, and
// expects the same text, end flag and stopping point both times.
TEST(DosText, DropsReturnsAndEndsAtCtrlZ) {
  struct Case {
    std::string raw, text;
    bool ended;
    size_t looked;  // bytes of raw looked at
  } cases[] = {
      {"Q1\r\n2\r\n", "Q1\n2\n", false, 7},
      {"\r\r\r", "", false, 3},
      {"Q1\x1a" "2\r\n", "Q1", true, 2},
      {"\r\x1a\r", "", true, 1},
      {"\x1a", "", true, 0},
      {"", "", false, 0},
      {"no return", "no return", false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raw));
    for (bool inPlace : {false, true}) {
      // A fresh copy for each pass, as the in-place one overwrites its source.
      std::string from = c.raw;
      std::string to(c.raw.size(), '#');
      auto* begin = reinterpret_cast<const uint8_t*>(from.data());
      auto* into = inPlace ? reinterpret_cast<uint8_t*>(from.data()) : reinterpret_cast<uint8_t*>(to.data());
      DosTextTaken taken = takeDosText(begin, begin + from.size(), into);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(into), taken.stored), c.text);
      EXPECT_EQ(taken.ended, c.ended);
      // Dropped returns count as looked at, the Ctrl-Z does not: "\r\x1a\r" gives 1.
      EXPECT_EQ(size_t(taken.next - begin), c.looked);
    }
  }
}

}  // namespace
