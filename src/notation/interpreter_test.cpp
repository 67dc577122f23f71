// The interpreter loop, the V command and the error display, through the real loading pass.
#include "notation/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "host/script_backend.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "tests/support/song_fixture.h"

namespace {

using Events = std::vector<std::pair<int, int>>;

constexpr char MARKER = char(251);

class InterpreterTest : public SongTest {};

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

TEST_F(InterpreterTest, VoiceSelectionInEachMode) {
  struct Case {
    std::string mode;  // a statement that sets the mode, or none for melodic by assumption
    std::string voice;
    int selected;         // the voice index that takes the note, -1 for an error
    std::string message;  // row 23
  } cases[] = {
      {"", "1", 0, ""},
      {"", "9", 8, ""},
      {"(M=M)", "9", 8, ""},
      {"(M=P)", "9", 8, ""},
      {"(M=P)", "A", 9, ""},
      {"(M=P)", "B", 10, ""},
      {"", "0", -1, "Invalid voice specifier"},
      {"(M=P)", "0", -1, "Invalid voice specifier"},
      {"", "G", -1, "Invalid voice specifier"},
      {"", "A", -1, "Voice number too large - mode is (assumed?) melodic"},
      {"(M=M)", "B", -1, "Voice number too large - mode is (assumed?) melodic"},
      {"", "C", -1, "Voice number too large - mode is (assumed?) melodic"},
      {"(M=P)", "C", -1, "Voice specification too large"},
      {"(M=P)", "F", -1, "Voice specification too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " V" + c.voice);
    scriptBackendInstall();
    std::string text = c.mode + "Q V" + c.voice + "*1";
    ASSERT_EQ(interpretText(text), c.selected < 0 ? -1 : 0);
    EXPECT_EQ(screenRowTrimmed(23), c.message);
    if (c.selected < 0) {
      EXPECT_EQ(markerColumn(), int(c.mode.size()) + 3);  // under the character after the V
    } else {
      EXPECT_EQ(voiceEvents(c.selected), (Events{{62, 1}}));
    }
  }
}

TEST_F(InterpreterTest, TheVoiceLastsUntilTheBarLine) {
  ASSERT_EQ(interpretText("Q V3 *1 *2 M *3"), 0);
  EXPECT_EQ(voiceEvents(2), (Events{{62, 1}, {64, 1}, {0, 1}}));
  EXPECT_EQ(voiceEvents(0), (Events{{0, 2}, {65, 1}}));
}

// The marker stands above the character taken last; the line is the loaded line that holds it.
TEST_F(InterpreterTest, ErrorDisplayPlacesLineMarkerAndMessage) {
  struct Case {
    std::string text;
    std::string line;  // row 20
    int column;        // the marker's column, 0-based
    std::string message;
  } cases[] = {
      {"G", "G", 0, "Unrecognized character in this position"},
      {"Q*0 *1 K3", "Q*0 *1 K3", 9, "Invalid key specified"},
      {"Q*0\nG *1\n*2", "G *1", 0, "Unrecognized character in this position"},
      {"Q*0\n*1 ; *2\n*2", "*1 ; *2", 3, "Unrecognized character in this position"},
      {"Q*0\nK3\n*1", "K3", 2, "Invalid key specified"},
      {"Q*0\n*1 V\n*2", "*1 V", 4, "Invalid voice specifier"},
      {"q*0 /a comment\nl", "L", 0, "Unrecognized character in this position"},
      {"Q*0\n*1 ^+g", "*1 ^+G", 5, "Invalid scale modifer"},
      {"Q*0 ^x", "Q*0 ^X", 5, "Invalid scale modifer"},
      {"*0 <x", "*0 <X", 3, "Invalid transposition"},
      {"*0 K3 *1", "*0 K3 *1", 5, "Invalid key specified"},
      {"\n\n  Q.. *1", "  Q.. *1", 4, "Duration modifier must follow W, H, Q, I, S, or T"},
      {"Q.: *1", "Q.: *1", 2, "Duration modifier must follow W, H, Q, I, S, or T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scriptBackendInstall();
    ASSERT_EQ(interpretText(c.text), -1);
    EXPECT_EQ(screenRowTrimmed(20), c.line);
    EXPECT_EQ(screenRowTrimmed(19), markerRow(c.column));
    EXPECT_EQ(screenRowTrimmed(23), c.message);
    EXPECT_EQ(conWhereX(), 79);
    EXPECT_EQ(conWhereY(), 1);
  }
}

// A line wider than the screen is shown through an 80-column window with the marker above its
// character, and nothing runs on into the rows below.
TEST_F(InterpreterTest, LongLinesShowAWindowAroundTheError) {
  struct Case {
    int length;  // of the error's line
    int column;  // of the error in it
    int first;   // the first character the window shows
  } cases[] = {
      {100, 10, 0}, {100, 79, 0}, {100, 80, 21}, {100, 90, 21}, {300, 150, 110},
      {300, 300, 221}, {80, 80, 1}, {80, 79, 0}, {79, 79, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.column);
    scriptBackendInstall();
    std::string line;
    for (int i = 0; i < c.length; ++i) line += char('0' + i % 10);
    if (c.column < c.length) {
      line[size_t(c.column)] = 'G';
    } else {
      line.replace(line.size() - 2, 2, "K3");  // needs one more character: the error is the line end
    }
    ASSERT_EQ(interpretText("Q*0\n" + line + "\n*1"), -1);
    std::string shown = line.substr(size_t(c.first), 80);
    EXPECT_EQ(screenRowTrimmed(20), shown);
    EXPECT_EQ(markerColumn(), c.column - c.first);
    EXPECT_LT(markerColumn(), 80);
    EXPECT_EQ(screenRowTrimmed(18), "");
    EXPECT_EQ(screenRowTrimmed(21), "");
  }
}

TEST_F(InterpreterTest, TheErrorRowsAreNotClearedFirst) {
  const std::string text = "Q*0 ;";
  ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
  ASSERT_EQ(allocateVoiceBuffers(), 0);
  resetSongState();
  const std::string filler(80, 'x');
  for (int row : {19, 20, 23}) {
    conGotoXY(1, row);
    conWrite(filler.c_str());
  }
  ASSERT_EQ(runInterpreter(0, sourceEnd), -1);
  EXPECT_EQ(screenRow(20), "Q*0 ;" + filler.substr(5));
  EXPECT_EQ(screenRow(19), std::string(4, ' ') + MARKER + filler.substr(5));
  EXPECT_EQ(screenRow(23), "Unrecognized character in this position" + filler.substr(39));
}

TEST_F(InterpreterTest, ErrorInARepeatedPartShowsThePartsLine) {
  // The part is fine where it is written; repeated under the later shift and transposition its
  // note is beyond 127.
  ASSERT_EQ(interpretText("Q\nPA\n*F#\nPB >F ^+F RA"), -1);
  EXPECT_EQ(screenRowTrimmed(20), "*F#");
  EXPECT_EQ(markerColumn(), 2);
  EXPECT_EQ(screenRowTrimmed(23), "Note out of range");
}

TEST_F(InterpreterTest, AnInnerRangeClosesItsMeasureAndPutsTheCursorBack) {
  const std::string text = "Q*1*2*3";
  ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
  ASSERT_EQ(allocateVoiceBuffers(), 0);
  resetSongState();
  scanPos = 6;
  EXPECT_EQ(runInterpreter(4, 4), 0);  // an empty range
  EXPECT_EQ(scanPos, 6u);
  EXPECT_EQ(voiceEvents(0), Events{});
  EXPECT_EQ(runInterpreter(1, 4), 0);
  EXPECT_EQ(scanPos, 6u);
  EXPECT_EQ(voiceEvents(0), (Events{{62, 1}}));
  EXPECT_EQ(voiceTracks[0].baseTicks, 1);
  EXPECT_EQ(voiceTracks[0].measureTicks, 0);
}

TEST_F(InterpreterTest, TheCharacterCountStopsABuildPastItsBound) {
  const std::string text = "Q*0 *1";
  ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
  ASSERT_EQ(allocateVoiceBuffers(), 0);
  resetSongState();
  interpretedChars = MAX_INTERPRETED_CHARS - 5;  // five more: the line end in front and Q*0 and the space
  ASSERT_EQ(runInterpreter(0, sourceEnd), -1);
  EXPECT_EQ(screenRowTrimmed(23), "Song too long");
  EXPECT_EQ(markerColumn(), 4);
  EXPECT_EQ(voiceEvents(0), (Events{{60, 1}}));
}

TEST_F(InterpreterTest, RunawayRepeatsEndInSongTooLong) {
  // Each part repeats the one before it 100 times: 100^4 spaces, more than a build may interpret.
  std::string text = "PA" + std::string(100, ' ');
  for (char part : std::string("BCD")) {
    text += std::string("P") + part;
    for (int i = 0; i < 100; ++i) text += std::string("R") + char(part - 1);
  }
  ASSERT_EQ(interpretText(text + "PE"), -1);
  EXPECT_EQ(screenRowTrimmed(23), "Song too long");
  EXPECT_EQ(interpretedChars, MAX_INTERPRETED_CHARS + 1);
}

TEST_F(InterpreterTest, AFullVoiceStopsTheBuildWithTooManyNotes) {
  const std::string full = std::string("Q") + std::string(MAX_VOICE_EVENTS, '0');
  struct Case {
    std::string text;
    uint32_t position;  // of the character the error is shown at
  } cases[] = {
      {full + "0", uint32_t(MAX_VOICE_EVENTS + 2)},
      {full + "$", uint32_t(MAX_VOICE_EVENTS + 2)},
      {full.substr(1) + "'", uint32_t(MAX_VOICE_EVENTS + 1)},  // the silence behind the last note
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(c.text.size() - 3));
    scriptBackendInstall();
    ASSERT_EQ(interpretText(c.text), -1);
    EXPECT_EQ(screenRowTrimmed(23), "Too many notes");
    EXPECT_EQ(recordedErrorAt(), c.position);
    EXPECT_EQ(voiceTracks[0].noteEnd - voiceTracks[0].notes, MAX_VOICE_EVENTS);
  }
}

TEST_F(InterpreterTest, AVoiceThatCannotBePaddedAtTheEndStopsTheBuild) {
  std::string text = "Q";
  for (long i = 0; i < MAX_VOICE_EVENTS; ++i) text += "V20M ";
  ASSERT_EQ(interpretText(text + "0"), -1);
  EXPECT_EQ(screenRowTrimmed(23), "Too many notes");
  EXPECT_EQ(recordedErrorAt(), sourceEnd);
}

// The oracle of the inline loop: the same build with every character run by its table handler.
void expectSameBuildByTable(const std::string& text) {
  BuiltText inlined = buildText(text);
  BuiltText byTable = buildText(text, true);
  EXPECT_EQ(inlined.status, byTable.status);
  EXPECT_EQ(inlined.written, byTable.written);
  EXPECT_EQ(inlined.rol, byTable.rol);
  EXPECT_EQ(inlined.screen, byTable.screen);
  EXPECT_EQ(inlined.reports.errorText, byTable.reports.errorText);
  EXPECT_EQ(inlined.reports.errorPosition, byTable.reports.errorPosition);
  EXPECT_EQ(inlined.reports.failures, byTable.reports.failures);
  EXPECT_EQ(inlined.reports.warnings, byTable.reports.warnings);
}

// Random texts of the notation's own characters: every build ends in 0 or -1 and, under the
// sanitizers, never reads or writes outside its buffers; and interpreted through the command table
// alone, every character by its handler, each builds to the same .ROL bytes, screen and reports.
TEST_F(InterpreterTest, RandomTextsEndCleanly) {
  const std::string alphabet =
      "0123456789ABCDEF+-*@WHQISTX.:$'\",~#&%!<>^KVM|PRN=()GZ \n\n  \x80/";
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  scriptSetAutoAnswer(true);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (uint32_t n = 1 + next() % 60; n > 0; --n) text += alphabet[next() % alphabet.size()];
    SCOPED_TRACE(text);
    int result = interpretText(text);
    ASSERT_TRUE(result == 0 || result == -1);
    if (result == -1) {
      ASSERT_LE(recordedErrorAt(), sourceEnd);
    }
    expectSameBuildByTable(text);
  }
}

// The warnings of the batch compiler: each where its mistake stands (SourceBuffer positions, the
// text's first character at 1), every time the build meets it; none for a song written right.
TEST_F(InterpreterTest, TheWarningsOfTextsThatBuildWrongStandAtTheirMistake) {
  struct Case {
    const char* text;
    std::vector<TextWarningReport> expected;
  } cases[] = {
      {"Q1 2 *3 4", {{WARN_NO_DIRECTION, 2, ""}, {WARN_NO_DIRECTION, 4, ""}}},
      {"*1 +2 Q3 $", {{WARN_NO_DURATION, 2, ""}, {WARN_NO_DURATION, 5, ""}}},
      {"*Q1\xa0\xa0 2", {{WARN_IGNORED_BYTE, 4, ""}, {WARN_IGNORED_BYTE, 5, ""}}},
      {"*Q M1Q1155", {{WARN_RUN_IN_LABEL, 6, "1Q1155"}}},
      {"*Q (V12=1.5) 1", {{WARN_CLAMPED, 12, "1.5 to 1"}, {WARN_CLAMPED, 12, "1.5 to 1"}}},
      {"*Q (P1=-1) =20 1", {{WARN_CLAMPED, 10, "-1 to 0"}, {WARN_CLAMPED, 15, "20 to 10"}}},
      {"*QNQ=abc 1", {{WARN_NOT_A_NUMBER, 6, ""}}},
      {"*Q (V1=loud) 1", {{WARN_NOT_A_NUMBER, 12, "LOUD"}}},
      {"*QK9# 1 KA& K8", {{WARN_KEY_COUNT, 4, "9"}, {WARN_KEY_COUNT, 10, "A"}, {WARN_KEY_COUNT, 14, "8"}}},
      {"*Q PA 1 \xe9 PB RA RA",
       {{WARN_IGNORED_BYTE, 9, ""}, {WARN_IGNORED_BYTE, 9, ""}, {WARN_IGNORED_BYTE, 9, ""}}},
      // Written right: directions, durations, steps that stop at the end of a range, labels with a
      // space behind, bytes in comments and labels.
      {"@Q1 *2 +3 -4 (V1=1) (V1+0.5) (P1=2) =10 =+5 NQ=96 K7# K K 9 M1 Q1155 M12\nMINTRO 1 / caf\xe9\n"
       "M\xe9 2",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    recordReports();
    interpretText(c.text);
    EXPECT_EQ(reports().textWarnings, c.expected);
  }
}
