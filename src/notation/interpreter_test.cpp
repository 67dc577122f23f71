// The interpreter loop, the V command and the error display, through the real loading pass.
#include "notation/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "build/loader.h"
#include "build/song_state.h"
#include "build/source_buffer.h"
#include "host/console.h"
#include "host/script_backend.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "tests/support/song_fixture.h"

namespace {

using Events = std::vector<std::pair<int, int>>;

constexpr char MARKER = char(251);

class InterpreterTest : public SongTest {};

// The column (0-based) of the marker on row 19, or -1 when there is none.
int markerColumn() {
  std::string row = screenRow(19);
  size_t at = row.find(MARKER);
  return at == std::string::npos ? -1 : int(at);
}

}  // namespace

// One case per row of the character table. Q gives 1 tick in these texts (the finest letter used).
TEST_F(InterpreterTest, EveryRowOfTheCharacterTable) {
  const std::string high = "Q*1\x80*2\xff\xe9";
  struct Case {
    std::string text;
    int result;
    std::string message;  // row 23
    Events events;        // voice 1, when the text interprets
  } cases[] = {
      {"Q*1 \n  \t*2\r\n", 0, "", {{62, 1}, {64, 1}}},
      {"Q!*1!!*2!", 0, "", {{62, 1}, {64, 1}}},
      {high, 0, "", {{62, 1}, {64, 1}}},
      {"Q*3 @3", 0, "", {{65, 1}, {55, 1}}},
      {"Q@+7", 0, "", {{72, 1}}},
      {"Q*-7", 0, "", {{48, 1}}},
      {"Q$$*0", 0, "", {{0, 2}, {60, 1}}},
      {"H*0Q*0", 0, "", {{60, 2}, {60, 1}}},
      {"Q>2*0", 0, "", {{62, 1}}},
      {"Q*0<G", -1, "Invalid transposition", {}},
      {"Q*0>", -1, "Invalid transposition", {}},
      {"^*", -1, "Invalid scale modifer", {}},
      {"K3 ", -1, "Invalid key specified", {}},
      {"VG", -1, "Invalid voice specifier", {}},
      {"Q*0 MA *1", 0, "", {{60, 1}, {62, 1}}},
      {"|9", -1, "Beats per measure out of range or invalid", {}},
      {"P1", -1, "Improper part specifed", {}},
      {"RA", -1, "Unknown or incompletely formed part in repeat", {}},
      {"NW", -1, "Invalid note specified", {}},
      {"=X", -1, "Requires '+', '-' and/or floating point value", {}},
      {"Q*0 '", -1, "Articulation must modify a note", {}},
      {"\"", -1, "Articulation must modify a note", {}},
      {",", -1, "Articulation must modify a note", {}},
      {".", -1, "Duration modifier must follow W, H, Q, I, S, or T", {}},
      {":", -1, "Duration modifier must follow W, H, Q, I, S, or T", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptBackendInstall();
    ASSERT_EQ(interpretText(c.text), c.result);
    EXPECT_EQ(screenRowTrimmed(23), c.message);
    if (c.result == 0) {
      EXPECT_EQ(voiceEvents(0), c.events);
    }
  }
}

TEST_F(InterpreterTest, TheUnrecognizedCharactersStopTheBuildAtThemselves) {
  std::string unrecognized = "#&%~);?[\\]_{}`GJLOUYZ\x7f";
  for (int c = 0; c < 32; ++c)
    if (c != '\t' && c != '\n' && c != '\r' && c != 26) unrecognized += char(c);
  for (char c : unrecognized) {
    SCOPED_TRACE(int(uint8_t(c)));
    scriptBackendInstall();
    ASSERT_EQ(interpretText(std::string("Q*1 ") + c + " *2"), -1);
    EXPECT_EQ(screenRowTrimmed(23), "Unrecognized character in this position");
    EXPECT_EQ(markerColumn(), 4);
    EXPECT_EQ(voiceEvents(0), (Events{{62, 1}}));
  }
}

TEST_F(InterpreterTest, TheSpecialFunctionHandlerShowsItsOwnMessage) {
  ASSERT_EQ(interpretText("(X"), -1);
  EXPECT_EQ(screenRowTrimmed(20), "Not a special function");
  EXPECT_EQ(screenRowTrimmed(23), "");
}
