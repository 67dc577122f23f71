// The language server's view of a song: places, diagnostics, notes, bars, parts and measures.
#include "lsp/song_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/memory.h"
#include "host/test_hooks.h"
#include "lsp/text_places.h"

namespace {

TextPlace at(uint32_t line, uint32_t column) { return TextPlace{line, column}; }

TEST(TextPlacesTest, PositionsAndPlacesAgreeAcrossCarriageReturnsWideCharactersAndComments) {
  // Loaded: "\nQ1 \xC3\xA9 2\n3 \n" with the comment gone; the CRs are dropped; U+1F3B5 is two units.
  std::string text = "Q1 \xC3\xA9 2\r\n3 / note \xF0\x9F\x8E\xB5\r\n\xF0\x9F\x8E\xB5" "4";
  std::string loaded = "\nQ1 \xC3\xA9 2\n3 \n\xF0\x9F\x8E\xB5" "4";
  TextPlaces places(text, reinterpret_cast<const uint8_t*>(loaded.data()), uint32_t(loaded.size()));
  struct Case {
    uint32_t position;
    TextPlace place;
  } cases[] = {
      {1, at(0, 0)}, {4, at(0, 3)}, {6, at(0, 4)}, {7, at(0, 5)}, {9, at(1, 0)}, {10, at(1, 1)},
      {12, at(2, 0)}, {16, at(2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TextPlace p = places.placeOf(c.position);
    EXPECT_EQ(p.line, c.place.line);
    EXPECT_EQ(p.column, c.place.column);
    EXPECT_EQ(places.positionAt(c.place), c.position);
  }
  EXPECT_EQ(places.positionAt(at(1, 4)), TextPlaces::NONE);  // in the comment
  EXPECT_EQ(places.positionAt(at(0, 40)), TextPlaces::NONE);
  EXPECT_EQ(places.positionAt(at(7, 0)), TextPlaces::NONE);
}

struct Expected {
  uint32_t line, start, end;
  bool warning;
  std::string message;
};

TEST(AnalyseSongTest, FindingsStandWhereTheBuildReportsThem) {
  struct Case {
    std::string what, text;
    std::vector<Expected> findings;
  } cases[] = {
      {"clean", "NQ |4 *Q1 2 3 4\n", {}},
      {"error after a wide character", "\xC3\xA9 *Q1 2\nQ3 K3\n",
       {{0, 0, 1, true, "'\xC3\xA9' outside a comment is ignored"}, {1, 5, 5, false, "Invalid key specified"}}},
      {"error under its character", "*Q1 2 ~3 / tie\n", {{0, 6, 7, false, "Unrecognized character in this position"}}},
      {"measure warnings", "NQ |4 *Q1 2 3\nM12 1 2 3 4 5\n",
       {{0, 0, 0, true, "Measure  is short"}, {1, 0, 3, true, "Measure 12 is long"}}},
      {"measure warnings of a repeat, once", "NQ |4 *PA Q1 2 3 PB RA RA\n", {{0, 0, 0, true, "Measure  is short"}}},
      {"voice warning", "*V2 1 V1 Q1\n",
       {{0, 4, 5, true, "note before any duration letter: it lasts 0 ticks and is not heard"},
        {0, 0, 0, true, "Total ticks in voice 2 is 0"}}},
      // The build reports a value where it ends, at the closing bracket.
      {"warnings of the text, the first note without a direction standing for all", "Q1 2 (V1=2) (P1=X) K9#\n",
       {{0, 1, 2, true, "digit note before any '*' or '@': every such note sounds middle C"},
        {0, 10, 11, true, "value clamped from 2 to 1"},
        {0, 17, 18, true, "'X' is no number: the value is read as 0"},
        {0, 20, 21, true, "K takes 0 to 7 sharps or flats: the key is cleared and '9' is a note"}}},
      {"failure", "/ nothing\n", {{0, 0, 0, false, "No notes to output"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    long live = hostLiveAllocations();
    SongReport report = analyseSong(c.text, "song.scx");
    EXPECT_EQ(hostLiveAllocations(), live);
    ASSERT_EQ(report.findings.size(), c.findings.size());
    for (size_t i = 0; i < c.findings.size(); ++i) {
      const Finding& f = report.findings[i];
      const Expected& e = c.findings[i];
      EXPECT_EQ(f.message, e.message);
      EXPECT_EQ(f.warning, e.warning);
      EXPECT_EQ(f.range.start.line, e.line);
      EXPECT_EQ(f.range.end.line, e.line);
      EXPECT_EQ(f.range.start.column, e.start);
      EXPECT_EQ(f.range.end.column, e.end);
    }
  }
}

TEST(AnalyseSongTest, PartsMeasuresAndTheRepeatsThatPlayThem) {
  std::string text = "PA\nM1 Q1 2\nM2 3 4\nPB\nM3 RA\nPC\n";
  SongReport report = analyseSong(text, "song.scx");
  std::vector<std::string> names;
  for (const SongSymbol& s : report.symbols) names.push_back(s.name);
  // Part A's measures are played again by RA, and are listed once.
  EXPECT_EQ(names, (std::vector<std::string>{"Part A", "Measure 1", "Measure 2", "Part B", "Measure 3", "Part C"}));
  const SongSymbol& partA = report.symbols[0];
  EXPECT_EQ(partA.range.start.line, 0u);
  EXPECT_EQ(partA.range.end.line, 3u);  // up to the P of part B
  const SongSymbol& measure2 = report.symbols[2];
  EXPECT_EQ(measure2.range.start.line, 2u);
  EXPECT_EQ(measure2.range.end.line, 3u);
  EXPECT_EQ(measure2.nameRange.end.column, 2u);
  ASSERT_EQ(report.repeats.size(), 1u);
  EXPECT_EQ(report.repeats[0].repeat.start.line, 4u);
  EXPECT_EQ(report.repeats[0].repeat.start.column, 3u);
  EXPECT_EQ(report.repeats[0].part.start.line, 0u);
  EXPECT_EQ(report.repeats[0].part.end.column, 2u);
}

TEST(AnalyseSongTest, ACancelledBuildStopsAtItsNextCommandOfTheTable) {
  // Part A played 100 times over: the build stops in the first repeat, and its report says so.
  std::string text = "*Q PA 1 2 3 PB " + std::string(200, ' ') + "\n";
  for (int i = 0; i < 100; ++i) text += "RA ";
  std::atomic<bool> cancel{false};
  EXPECT_TRUE(analyseSong(text, "song.scx", &cancel).findings.empty());
  cancel = true;
  SongReport report = analyseSong(text, "song.scx", &cancel);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].message, "Song too long");
  EXPECT_EQ(report.findings[0].range.start.line, 0u);  // at the first command of the table it met
}

TEST(NoteAtTest, TheNoteUnderThePlace) {
  // The scale: an apostrophe makes X 3 ticks, so Q is 48. NQ: beats of 48 ticks.
  std::string text =
      "NQ |4 K1# *\n"           // 0
      "Q3 5' I-3 +4#\n"          // 1: F4 (the key from the next bar on), A4 articulated, G3, G#4
      "M2 V2 H.6~ I6~ 6\n"      // 2: voice 2: B4 dotted half, tied, then tied again
      "PA T:2 PB RA @2 / c\n";  // 3
  struct Case {
    TextPlace place;
    bool note;
    std::string pitch;
    int noteNumber = 0, voice = 0, ticks = 0, sounding = 0;
    bool tied = false;
    uint32_t bar = 0;
    int tickInBar = 0;
    std::string duration = "";
  } cases[] = {
      {at(1, 1), true, "F4", 65, 1, 48, 48, false, 1, 0, "Q"},
      {at(1, 0), false, ""},                                      // the duration letter
      {at(1, 4), true, "A4", 69, 1, 48, 47, false, 1, 48, "Q"},  // on the apostrophe
      {at(1, 8), true, "G3", 55, 1, 24, 24, false, 1, 96, "I"},   // on the 3 of -3
      {at(1, 10), true, "G#4", 68, 1, 24, 24, false, 1, 120, "I"},
      {at(1, 12), true, "G#4", 68, 1, 24, 24, false, 1, 120, "I"},  // on its sharp
      {at(2, 1), false, ""},                                        // a measure label
      {at(2, 8), true, "B4", 71, 2, 144, 144, false, 2, 0, "H."},
      {at(2, 12), true, "B4", 71, 2, 24, 24, true, 2, 144, "I"},
      {at(3, 5), true, "E4", 64, 2, 4, 4, false, 2, 192, "X."},  // T: has the ticks of X.  // still voice 2, the first time A plays
      {at(3, 14), true, "A3", 57, 1, 4, 4, false, 4, 0, "X."},   // after the bar A played again
      {at(3, 18), false, ""},                                    // a comment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.place.line) + ":" + std::to_string(c.place.column));
    std::optional<NoteReport> note = noteAt(text, "song.scx", c.place);
    ASSERT_EQ(note.has_value(), c.note);
    if (!note) continue;
    EXPECT_EQ(pitchName(note->noteNumber), c.pitch);
    EXPECT_EQ(note->noteNumber, c.noteNumber);
    EXPECT_EQ(note->voice, c.voice);
    EXPECT_EQ(note->ticks, c.ticks);
    EXPECT_EQ(note->soundingTicks, c.sounding);
    EXPECT_EQ(note->tied, c.tied);
    EXPECT_EQ(note->bar, c.bar);
    EXPECT_EQ(note->tickInBar, c.tickInBar);
    EXPECT_EQ(note->durationName, c.duration);
    EXPECT_EQ(note->ticksPerBeat, 48);
  }
}

TEST(NoteAtTest, TheHoverText) {
  std::optional<NoteReport> note = noteAt("NQ *Q1 I5'\n", "song.scx", at(0, 8));
  ASSERT_TRUE(note);
  EXPECT_EQ(describeNote(*note), "**A4** (MIDI 69)  \nduration I, 24 ticks (sounds 23)  \nat 1:2 (bar:beat), voice 1");
  note = noteAt("NQ *Q1 I1' 5\n", "song.scx", at(0, 11));
  ASSERT_TRUE(note);
  EXPECT_EQ(describeNote(*note), "**A4** (MIDI 69)  \nduration I, 24 ticks  \nat 1:2+24 (bar:beat+ticks), voice 1");
}

TEST(BarAtTest, TheBarOfTheCommandAtThePlace) {
  // Bars of two quarters: measure 4, the repeat of part A, is one quarter short, so the bar of the
  // last M is bar 4 by the time, as the player counts bars.
  std::string text = "NQ |2 *Q1 2\nM2 3 4\n/ a comment\nM3 5\nPA 1 PB RA M\n";
  struct Case {
    TextPlace place;
    uint32_t bar;
  } cases[] = {
      {at(0, 0), 1}, {at(0, 9), 1}, {at(1, 0), 2}, {at(1, 4), 2},
      {at(2, 3), 3},  // a comment: the bar of the next line
      {at(3, 3), 3}, {at(4, 3), 3},
      {at(4, 8), 4}, {at(4, 9), 4},  // a repeat plays from a bar of its own
      {at(4, 11), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.place.line) + ":" + std::to_string(c.place.column));
    std::string rol;
    EXPECT_EQ(barAt(text, "song.scx", c.place, &rol), c.bar);
    EXPECT_GT(rol.size(), 201u);
  }
  std::string rol = "x";
  barAt("Q1 K3\n", "song.scx", at(0, 0), &rol);
  EXPECT_EQ(rol, "");
}

}  // namespace
