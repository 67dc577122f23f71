// Notes and pitch through the real loading pass and interpreter: degrees, accidentals, keys, shifts.
#include "notation/pitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script_backend.h"
#include "notation/interpreter.h"
#include "tests/support/song_fixture.h"

namespace {

class PitchTest : public SongTest {};

// Note 0 is a rest, such as the padding a bar adds to a shorter voice, so it is dropped here, and
// durations are ignored.
std::vector<int> noteNumbers(int voice) {
  std::vector<int> notes;
  for (auto [note, ticks] : voiceEvents(voice))
    if (note != 0) notes.push_back(note);
  return notes;
}

}  // namespace

TEST(NoteTable, AMajorScaleFromNote12) {
  EXPECT_EQ(noteTable[0], 12);
  EXPECT_EQ(noteTable[BASE_DEGREE], 60);
  EXPECT_EQ(noteTable[NOTE_TABLE_SIZE - 1], 112);
  // The step that leads to a degree is chosen by the degree below it: degree 3 takes steps[2], 17
  // - 16 = 1, and degree 7 takes steps[6], 24 - 23 = 1, which crosses into the next octave.
  const int steps[7] = {2, 2, 1, 2, 2, 2, 1};
  for (int degree = 1; degree < NOTE_TABLE_SIZE; ++degree) {
    SCOPED_TRACE(degree);
    EXPECT_EQ(noteTable[degree] - noteTable[degree - 1], steps[(degree - 1) % 7]);
  }
}

TEST(HexDigit, UpperCaseHexadecimalOnly) {
  // The characters '/', ':', '@' and 'G' sit just outside the two accepted ranges. The values 0xC1
  // and 0xFF need the cast to uint8_t below, so that they index the upper half of the 256-entry
  // table.
  struct Case {
    int c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'G', -1}, {'a', -1}, {'f', -1},
               {'/', -1}, {':', -1}, {'@', -1}, {0, -1},   {' ', -1}, {0xC1, -1}, {0xFF, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(hexDigit(uint8_t(c.c)), c.value);
  }
}

// The note numbers voice 1 receives; "Q" in front of every text gives the notes their length.
TEST_F(PitchTest, NoteNumbersOfTheNotation) {
  // The limits add up from degree 28: ^-D @F is 28 - 13 - 15 = 0, note 12, and <A with a flat
  // lowers that to 1. At the top, ^+F *F is degree 58, note 112, and >F makes it 127.
  struct Case {
    std::string text;
    std::vector<int> notes;
  } cases[] = {
      {"*0", {60}},
      {"*3", {65}},
      {"*7", {72}},
      {"@3", {55}},
      {"@7", {48}},
      {"0 5", {60, 60}},  // no direction yet: every bare digit names the base degree
      {"*+7 *-7 @+7 @-7", {72, 48, 72, 48}},
      {"*3& *A", {64, 76}},
      {"K1# M *3 *A", {66, 78}},
      {"^+7 *0", {72}},
      {"^-7 *0 ^+2 *0", {48, 64}},
      {">2 *0", {62}},
      {"<C *0", {48}},
      {">5 >2 *0 <0 *0 >5 >0 *0", {62, 60, 60}},
      {"*a *f", {77, 86}},
      {"^+F *F", {112}},
      {"*3#& *3 *3#% *3", {64, 64, 65, 65}},
      {"*3# *A *3% *A", {66, 78, 65, 77}},
      {"*3# M *3", {66, 65}},
      {"*3# V2 *3", {66}},  // voice 2 takes the sharp of voice 1's note
      {"K3# M *3 *0 *4 *1", {66, 61, 68, 62}},
      {"K3& M *6 *2 *5 *1", {70, 63, 68, 62}},
      {"K1# *3 M *3", {65, 66}},
      {"*3# K *3", {66, 65}},
      {"* K8", {74}},
      {"K2# M *3 K0# *3 M *3 K2# M K0& M *3", {66, 65, 65, 65}},
      {"K5& M *A *B", {77, 78}},
      {"+G *0", {60}},
      {"*1! *1!'", {62, 62}},
      {"^-D @F", {12}},
      {"^-D @F&", {11}},
      {"<A ^-D @F&", {1}},
      {"^+F >F *F", {127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptBackendInstall();
    ASSERT_EQ(interpretText("Q " + c.text), 0) << screenRowTrimmed(23);
    EXPECT_EQ(noteNumbers(0), c.notes);
  }
}

// The bar returns to voice 1 but leaves each degreeShift alone, so V2 has to be named again after
// M. Its ^-1 then gives degree 27, note 59, while voice 1 still plays degree 35, note 72.
TEST_F(PitchTest, VoicesKeepTheirOwnShift) {
  ASSERT_EQ(interpretText("Q ^+7 *0 V2 *0 ^-1 M V2 *0 V1 *0"), 0);
  EXPECT_EQ(noteNumbers(0), (std::vector<int>{72, 72}));
  EXPECT_EQ(noteNumbers(1), (std::vector<int>{60, 59}));
}

TEST_F(PitchTest, ErrorsAndWhereTheirMarkerStands) {
  struct Case {
    std::string text;
    // Counted in the text itself, which gets no "Q " in front here. A bad transposition digit is
    // given back, so the marker stands under the < or >; cmdKey and cmdScaleShift keep the
    // character they reject, and the marker stands under that.
    int column;  // of the marker, 0-based
    std::string message;
  } cases[] = {
      {"*3&#", 3, "Unrecognized character in this position"},
      {"*3!#", 3, "Unrecognized character in this position"},
      {"*3 #", 3, "Unrecognized character in this position"},
      {"*3 ~", 3, "Unrecognized character in this position"},
      {"K3 *1", 2, "Invalid key specified"},
      {"*0 <G", 3, "Invalid transposition"},
      {"*0 >", 3, "Invalid transposition"},
      {"^*", 1, "Invalid scale modifer"},
      {"^+ 1", 2, "Invalid scale modifer"},
      {"^-G", 2, "Invalid scale modifer"},
      // Beyond the note table and beyond 1 to 127: under the note's last character.
      {"^-F @F", 5, "Note out of range"},
      {"^-E @F &", 5, "Note out of range"},
      {"^-E @F&!'", 7, "Note out of range"},
      {"<F ^-D @F", 8, "Note out of range"},
      {"<B ^-D @F&", 9, "Note out of range"},
      {"^+F >F *F#", 9, "Note out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptBackendInstall();
    ASSERT_EQ(interpretText(c.text), -1);
    EXPECT_EQ(screenRowTrimmed(23), c.message);
    EXPECT_EQ(screenRowTrimmed(19), markerRow(c.column));
    // Each text with this message holds a single note, so an empty list shows that the rejected
    // note left nothing behind.
    if (c.message == "Note out of range") {
      EXPECT_EQ(voiceEvents(0), (std::vector<std::pair<int, int>>{}));  // not even a rest
    }
  }
}
