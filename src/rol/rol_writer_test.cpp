// The writer on songs built by hand in the model: exact bytes, names, defaults, refusals, faults.
#include "rol/rol_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory.h"
#include "host/script_backend.h"
#include "notation/measures.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "shell/config.h"

namespace {

namespace fs = std::filesystem;

// Offsets in the file of the single-note song (one 4-byte note record in voice 0).
constexpr size_t TEMPO_COUNT_AT = 201;
// The offsets add up field by field: a 201-byte header, a 2-byte count, a 6-byte tempo record,
// then voice 0 at 209. Its 15-byte name and 2-byte total put the note record at 226.
constexpr size_t TEMPO_RECORD_AT = 203;
constexpr size_t VOICE0_NAME_AT = 209;
constexpr size_t VOICE0_TOTAL_AT = 224;
constexpr size_t VOICE0_NOTE_AT = 226;
constexpr size_t VOICE0_INSTRUMENT_NAME_AT = 230;
constexpr size_t VOICE0_INSTRUMENT_COUNT_AT = 245;
constexpr size_t VOICE0_INSTRUMENT_RECORD_AT = 247;
constexpr size_t VOICE0_VOLUME_NAME_AT = 261;
constexpr size_t VOICE0_VOLUME_COUNT_AT = 276;
constexpr size_t VOICE0_VOLUME_RECORD_AT = 278;
constexpr size_t VOICE0_PITCH_NAME_AT = 284;
constexpr size_t VOICE0_PITCH_COUNT_AT = 299;
constexpr size_t VOICE0_PITCH_RECORD_AT = 301;
// A voice without note records: name 15, total 2, instrument name 15, count 2, record 14, then
// volume and pitch with a name of 15, a count of 2 and a record of 6 each, 94 in all.
constexpr size_t VOICE_BYTES_EMPTY = 94;
constexpr size_t VOICE1_AT = 307;
// Header, tempo count and record, eleven voices of 94 bytes and the one note record: 1247 bytes.
constexpr size_t SINGLE_NOTE_SIZE = 201 + 2 + 6 + 11 * 94 + 4;

// The bytes go through uint8_t so that one above 127 does not sign-extend into the upper half; the
// outer int16_t then restores the sign of the whole word.
int i16(const std::string& b, size_t at) { return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
float f32(const std::string& b, size_t at) {
  uint32_t bits = 0;
  // Starts from the highest byte because the file is little-endian: 120.0f is stored as 00 00 F0
  // 42 and reassembled as 0x42F00000.
  for (int i = 3; i >= 0; --i) bits = bits << 8 | uint8_t(b[at + i]);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
// The NUL-ended text at the start of a field.
std::string text(const std::string& b, size_t at) { return std::string(b.c_str() + at); }

// Gives each test its own temporary directory, a fresh header and configuration, and an empty
// song. Tests fill the voice tracks through the notation calls, run the writer, and compare the
// file's bytes or the screen rows. TearDown checks that neither host allocations nor open files
// are left behind.
class WriterTest : public ::testing::Test {
protected:
  fs::path dir;
  long liveBefore = 0;

  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/scorix-writer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    scriptBackendInstall();
    initRolHeader();
    config = ConfigRecord{};
    std::strcpy(config.sourceName, "TUNE.MUS");
    std::strcpy(config.outputDir, dir.c_str());
    // Taken before song() allocates its buffers, so the count in TearDown matches only when
    // everything allocated since has been freed.
    liveBefore = hostLiveAllocations();
    song("Q");
  }
  void TearDown() override {
    // Must come before the allocation check, which would otherwise count the live model as a leak.
    release();
    // The fault settings are host state that outlives the fixture, so both are reset in case a
    // test left one armed.
    hostFailAllocationAt(0);
    hostFailWriteAt(0);
    EXPECT_EQ(hostLiveAllocations(), liveBefore);
    EXPECT_EQ(hostOpenFileCount(), 0);
    fs::remove_all(dir);
  }

  // A fresh model whose duration scale comes from text (the song itself is put in by hand).
  void song(const std::string& text) {
    // Frees the model of the previous call, which lets a test call song() once per case in a loop.
    release();
    ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), LOAD_DONE);
    ASSERT_EQ(allocateVoiceBuffers(), 0);
    resetSongState();
    conClearScreen();  // as the interpreter's start clears the load's lines before the writer runs
  }
  void release() {
    freeEventLists();
    freeVoiceBuffers();
  }

  // Voice 0 gets note 60 for 4 ticks. Closing the measure advances the other voices by 4 ticks of
  // rest, which the writer stores as empty voices with total 0.
  static void singleNote() {
    appendNote(0, 60, 4);
    closeMeasure();
  }

  // writeRol and the close its caller does; the result of both.
  int write() {
    HostFile* out = nullptr;
    int written = writeRol(&out);
    // A failed close counts as a failed write, because the target file is only replaced at the
    // close.
    if (out && !hostClose(out)) written = 0;
    return written;
  }
  // Gives an empty string when the file does not exist, so a size or content check fails instead
  // of the read.
  std::string file(const char* name = "TUNE.ROL") const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void putFile(const std::string& bytes, const char* name = "TUNE.ROL") const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // Lists every entry, so a leftover under some other name shows up as well as the .ROL file
  // itself.
  std::vector<std::string> dirEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
  }
};

TEST_F(WriterTest, SingleNoteSongIsByteExact) {
  singleNote();
  ASSERT_EQ(write(), 1);
  std::string b = file();
  ASSERT_EQ(b.size(), SINGLE_NOTE_SIZE);

  EXPECT_EQ(i16(b, 0), 0);
  EXPECT_EQ(i16(b, 2), 4);
  // The length is passed explicitly because the expected bytes contain NULs, at which a plain
  // literal would end.
  EXPECT_EQ(b.substr(4, 12), std::string("TUNE.ROL\0\0\0\0", 12));
  EXPECT_EQ(b.substr(16, 18), std::string("Created by Scorix\0", 18));
  EXPECT_EQ(b.substr(34, 10), std::string(10, '\0'));
  EXPECT_EQ(i16(b, 44), 1);  // the ticks of Q, the only letter
  EXPECT_EQ(i16(b, 46), 4);
  EXPECT_EQ(i16(b, 48), 48);
  EXPECT_EQ(i16(b, 50), 56);
  EXPECT_EQ(b[52], 0);
  EXPECT_EQ(b[53], 1);  // melodic by assumption is written as melodic
  EXPECT_EQ(i16(b, 54), 4);
  for (int v = 1; v < VOICE_COUNT; ++v) EXPECT_EQ(i16(b, 54 + 2 * v), 0) << "voice " << v;
  // Both reserved blocks in one check: they run from 76 up to the tempo track name at 182.
  EXPECT_EQ(b.substr(76, 106), std::string(106, '\0'));
  EXPECT_EQ(b.substr(182, 15), std::string("Tempo\0\0\0\0\0\0\0\0\0\0", 15));
  EXPECT_EQ(f32(b, 197), 120.0f);

  // No tempo was set, so the list holds just the default event that startEmptyLists adds: time 0,
  // value 1.0.
  EXPECT_EQ(i16(b, TEMPO_COUNT_AT), 1);
  EXPECT_EQ(i16(b, TEMPO_RECORD_AT), 0);
  EXPECT_EQ(f32(b, TEMPO_RECORD_AT + 2), 1.0f);

  // Track names count voices from 0 and pad the number to two columns, while the screen warnings
  // count from 1.
  EXPECT_EQ(text(b, VOICE0_NAME_AT), "Voice  0");
  EXPECT_EQ(i16(b, VOICE0_TOTAL_AT), 4);
  EXPECT_EQ(i16(b, VOICE0_NOTE_AT), 60);
  EXPECT_EQ(i16(b, VOICE0_NOTE_AT + 2), 4);
  EXPECT_EQ(text(b, VOICE0_INSTRUMENT_NAME_AT), "Instrument  0");
  EXPECT_EQ(i16(b, VOICE0_INSTRUMENT_COUNT_AT), 1);
  EXPECT_EQ(i16(b, VOICE0_INSTRUMENT_RECORD_AT), 0);
  // Behind the 2-byte time come 12 bytes: the 9-byte name field and 3 bytes of zero filler.
  EXPECT_EQ(b.substr(VOICE0_INSTRUMENT_RECORD_AT + 2, 12), std::string("piano1\0\0\0\0\0\0", 12));
  EXPECT_EQ(text(b, VOICE0_VOLUME_NAME_AT), "Volume 0");
  EXPECT_EQ(i16(b, VOICE0_VOLUME_COUNT_AT), 1);
  EXPECT_EQ(i16(b, VOICE0_VOLUME_RECORD_AT), 0);
  EXPECT_EQ(f32(b, VOICE0_VOLUME_RECORD_AT + 2), 0.75f);
  EXPECT_EQ(text(b, VOICE0_PITCH_NAME_AT), "Pitch 0");
  EXPECT_EQ(i16(b, VOICE0_PITCH_COUNT_AT), 1);
  EXPECT_EQ(i16(b, VOICE0_PITCH_RECORD_AT), 0);
  EXPECT_EQ(f32(b, VOICE0_PITCH_RECORD_AT + 2), 1.0f);

  // An empty voice: its name, total 0, no note records, then its three tracks.
  EXPECT_EQ(text(b, VOICE1_AT), "Voice  1");
  EXPECT_EQ(i16(b, VOICE1_AT + 15), 0);
  EXPECT_EQ(text(b, VOICE1_AT + 17), "Instrument  1");
}

TEST_F(WriterTest, TrackNamesOfVoicesZeroAndTen) {
  singleNote();
  ASSERT_EQ(write(), 1);
  std::string b = file();
  struct Case {
    size_t at;
    const char* name;
  };
  // Voices 1 to 9 are empty, so voice 10 starts at 307 + 9 * 94 = 1153.
  const size_t voice10 = VOICE1_AT + 9 * VOICE_BYTES_EMPTY;
  // In the offsets, 17 is a name and a total, 16 an instrument count and its record, 15 a track
  // name, and 8 a count with one 6-byte event. Volume 10 is thus at voice10 + 48 and Pitch 10 at
  // voice10 + 71.
  const Case cases[] = {
      {VOICE0_NAME_AT, "Voice  0"},           {VOICE0_INSTRUMENT_NAME_AT, "Instrument  0"},
      {VOICE0_VOLUME_NAME_AT, "Volume 0"},    {VOICE0_PITCH_NAME_AT, "Pitch 0"},
      {voice10, "Voice 10"},                  {voice10 + 17, "Instrument 10"},
      {voice10 + 17 + 16 + 15, "Volume 10"},  {voice10 + 17 + 16 + 15 + 8 + 15, "Pitch 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string field = b.substr(c.at, 15);
    size_t n = std::strlen(c.name);
    EXPECT_EQ(field.substr(0, n), c.name);
    // Checks the filler too, which text() cannot see because it stops at the first NUL.
    EXPECT_EQ(field.substr(n), std::string(15 - n, '\0'));
  }
  EXPECT_EQ(b.size(), voice10 + VOICE_BYTES_EMPTY);
}

TEST_F(WriterTest, OutputNameAndSignature) {
  const std::string z11(11, '\0');
  const std::string creator = "Created by Scorix";
  // 35 characters and ".ROL" make 39, the longest name that still leaves room for its NUL in the
  // 40-byte signature; one more is refused.
  const std::string stem35(35, 'N');
  struct Case {
    std::string source;
    std::string output;     // empty: refused
    std::string signature;  // all 40 bytes
  };
  // The stem ends at the first dot, so A.B.MUS becomes A.ROL. SONGBOOK.ROL fills the 12 bytes
  // before the creator text, and its NUL lands on the "C"; the 39-character name overwrites that
  // text entirely.
  const Case cases[] = {
      {"TUNE.MUS", "TUNE.ROL", "TUNE.ROL" + std::string(4, '\0') + creator + z11},
      {"TUNE", "TUNE.ROL", "TUNE.ROL" + std::string(4, '\0') + creator + z11},
      {"A.B.MUS", "A.ROL", "A.ROL" + std::string(7, '\0') + creator + z11},
      {"SONGBOOK.TXT", "SONGBOOK.ROL", "SONGBOOK.ROL" + std::string(1, '\0') + "reated by Scorix" + z11},
      {stem35 + ".TXT", stem35 + ".ROL", stem35 + ".ROL" + std::string(1, '\0')},
      {stem35 + "X.TXT", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    song("Q");
    scriptBackendInstall();
    // The writer clears only the first 11 signature bytes, so without this the creator text
    // damaged by a long name would carry over into the next case.
    initRolHeader();
    std::strcpy(config.sourceName, c.source.c_str());
    singleNote();
    if (c.output.empty()) {
      EXPECT_EQ(write(), 0);
      EXPECT_EQ(screenRowTrimmed(20), "Output file name too long");
      // The name is checked before the file is opened, so a refusal creates nothing.
      EXPECT_TRUE(dirEntries().empty());
      continue;
    }
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(file(c.output.c_str()).substr(4, 40), c.signature);
    // Leaves the directory empty for the refused case, which expects no entries.
    fs::remove(dir / c.output);
  }
}

TEST_F(WriterTest, UnsetSettingsGetDefaults) {
  struct Case {
    int16_t ticksPerBeat, beatsPerMeasure;
    uint8_t voiceMode;
    float basicTempo;
    int16_t wantTicks, wantBeats;
    uint8_t wantMode;
    float wantTempo;
  };
  // The first row holds the values completeSettings replaces: 0 for ticks, beats and tempo, and 2
  // for the voice mode. Mode 0 is a real setting and must pass through unchanged.
  const Case cases[] = {
      {0, 0, 2, 0.0f, 4, 4, 1, 120.0f},  // ticks of Q in the scale of "Q I S": 4
      {7, 3, 0, 90.5f, 7, 3, 0, 90.5f},
      {5, 6, 1, 200.0f, 5, 6, 1, 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticksPerBeat);
    song("Q I S");
    singleNote();
    rolHeader.ticksPerBeat = c.ticksPerBeat;
    rolHeader.beatsPerMeasure = c.beatsPerMeasure;
    rolHeader.voiceMode = c.voiceMode;
    rolHeader.basicTempo = c.basicTempo;
    ASSERT_EQ(write(), 1);
    std::string b = file();
    EXPECT_EQ(i16(b, 44), c.wantTicks);
    EXPECT_EQ(i16(b, 46), c.wantBeats);
    EXPECT_EQ(uint8_t(b[53]), c.wantMode);
    EXPECT_EQ(f32(b, 197), c.wantTempo);
    EXPECT_EQ(rolHeader.ticksPerBeat, c.wantTicks);  // the settings stay completed
  }
}

TEST_F(WriterTest, TrailingRestsAndEmptyVoices) {
  // Voice 1 ends with a rest after its note; voice 2 holds a 0-tick note and then only rest, so its
  // total drops to 0; voice 0 ends with two notes, the last of 0 ticks.
  appendNote(0, 60, 8);
  appendNote(0, 62, 0);
  appendNote(1, 64, 2);
  appendNote(2, 65, 0);
  // The measure is 8 ticks long, so voice 1 gets a 6-tick rest and voice 2 an 8-tick one. Dropping
  // them leaves totals of 8 - 6 = 2 and 8 - 8 = 0.
  closeMeasure();
  ASSERT_EQ(write(), 1);
  std::string b = file();
  EXPECT_EQ(i16(b, 54), 8);
  EXPECT_EQ(i16(b, 56), 2);
  EXPECT_EQ(i16(b, 58), 0);
  // Only voice 2 is warned about. The untouched voices also get total 0 in the file, but their
  // tracks still hold a single 8-tick rest, so their own totals stay positive.
  EXPECT_EQ(screenRowTrimmed(3), "Warning!! Total ticks in voice 3 is 0");
  EXPECT_EQ(screenRowTrimmed(1), "");
  // The trailing rest is removed from the track itself, so the model stays shortened after the
  // write.
  EXPECT_EQ(voiceTracks[1].baseTicks, 2);
  // Voice 0: one record (the 0-tick note behind the total is never read); voice 1: one; voice 2: none.
  EXPECT_EQ(i16(b, VOICE0_TOTAL_AT), 8);
  // Found at its single-note offset, which shows that only one 4-byte record was written for voice
  // 0.
  EXPECT_EQ(text(b, VOICE0_INSTRUMENT_NAME_AT), "Instrument  0");
  EXPECT_EQ(i16(b, VOICE1_AT + 15), 2);
  EXPECT_EQ(i16(b, VOICE1_AT + 17), 64);
  EXPECT_EQ(i16(b, VOICE1_AT + 19), 2);
  // Voice 2's total: the extra 4 skips voice 1's note record.
  EXPECT_EQ(i16(b, VOICE1_AT + 4 + VOICE_BYTES_EMPTY + 15), 0);
  EXPECT_EQ(b.size(), SINGLE_NOTE_SIZE + 4);
}

TEST_F(WriterTest, EveryVoiceOnlyRest) {
  // A total of 6 gets past the "No notes to output" check, which looks only at voice 0's ticks;
  // the voice is then written as empty.
  appendRest(0, 6);
  closeMeasure();
  ASSERT_EQ(write(), 1);
  std::string b = file();
  ASSERT_EQ(b.size(), SINGLE_NOTE_SIZE - 4);
  for (int v = 0; v < VOICE_COUNT; ++v) {
    EXPECT_EQ(i16(b, 54 + 2 * v), 0) << v;
    EXPECT_EQ(i16(b, VOICE0_NAME_AT + v * VOICE_BYTES_EMPTY + 15), 0) << v;
  }
}

TEST_F(WriterTest, EventListsInOrderOfSetting) {
  appendNote(0, 60, 4);
  closeMeasure();
  // Eight characters are the most the 9-byte name field holds with its NUL.
  ASSERT_TRUE(setInstrumentAt(0, "ABCDEFGH", 2));
  ASSERT_TRUE(setVolumeAt(0, 0.5f, 3));
  // A first event at time 0 leaves a single record, whereas the instrument and volume set later
  // than 0 get the default event in front of them.
  ASSERT_TRUE(setPitchAt(0, 1.5f, 0));
  ASSERT_TRUE(setTempoAt(2.0f, 1));
  ASSERT_TRUE(setTempoAt(0.5f, 0));  // earlier than the last: appended behind it
  ASSERT_EQ(write(), 1);
  std::string b = file();
  EXPECT_EQ(i16(b, TEMPO_COUNT_AT), 3);
  const int tempoTimes[] = {0, 1, 0};
  const float tempoValues[] = {1.0f, 2.0f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(i16(b, TEMPO_RECORD_AT + 6 * i), tempoTimes[i]);
    EXPECT_EQ(f32(b, TEMPO_RECORD_AT + 6 * i + 2), tempoValues[i]);
  }
  size_t at = VOICE0_INSTRUMENT_COUNT_AT + 12;  // two more tempo records before it
  EXPECT_EQ(i16(b, at), 2);
  EXPECT_EQ(b.substr(at + 2, 14), std::string("\0\0piano1\0\0\0\0\0\0", 14));
  EXPECT_EQ(b.substr(at + 16, 14), std::string("\2\0ABCDEFGH\0\0\0\0", 14));
  // Steps over the count, two 14-byte instrument records and the volume track's name to the volume
  // count.
  at += 2 + 28 + 15;
  EXPECT_EQ(i16(b, at), 2);
  EXPECT_EQ(f32(b, at + 2 + 2), 0.75f);
  EXPECT_EQ(i16(b, at + 8), 3);
  EXPECT_EQ(f32(b, at + 10), 0.5f);
  at += 2 + 12 + 15;
  EXPECT_EQ(i16(b, at), 1);
  EXPECT_EQ(f32(b, at + 4), 1.5f);
}

TEST_F(WriterTest, NoNotesLeavesAnEarlierFileUntouched) {
  putFile("earlier");
  HostFile* out = nullptr;
  // Calls writeRol directly, not write(), so the test can see that no file was opened.
  EXPECT_EQ(writeRol(&out), 0);
  EXPECT_EQ(out, nullptr);
  // The message is on row 1 because this check runs before the writer moves the cursor to row 20.
  EXPECT_EQ(screenRowTrimmed(1), "No notes to output");
  EXPECT_EQ(file(), "earlier");
  EXPECT_EQ(dirEntries().size(), 1u);
}

TEST_F(WriterTest, VoicePastTheInt16RangeIsRefused) {
  struct Case {
    const char* what;
    std::vector<int16_t> notes;  // voice 0, a bar line after each note unless joined
    bool oneMeasure;
    int warnedVoices;
    int shownTotal;
  };
  // 20000 + 20000 = 40000 wraps to -25536. Three times 30000 is 90000, which wraps to 24464:
  // positive again, so the sign of the total is not enough and the timeOverflow flag has to catch
  // it. Bar lines advance all voices together, hence warnings for each of them.
  const Case cases[] = {
      {"total past 32767", {20000, 20000}, false, VOICE_COUNT, -25536},
      // The measure wraps to a negative length, so no bar line advances: without the check the
      // song would pass for one without notes.
      {"measure past 32767", {30000, 5000}, true, 1, 0},
      {"total wrapped past 65535", {30000, 30000, 30000}, false, VOICE_COUNT, 24464},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    song("Q");
    scriptBackendInstall();
    putFile("earlier");
    for (int16_t ticks : c.notes) {
      appendNote(0, 60, ticks);
      if (!c.oneMeasure) closeMeasure();
    }
    // Closes the joined measure; in the other cases it closes one that holds no notes.
    closeMeasure();
    HostFile* out = nullptr;
    EXPECT_EQ(writeRol(&out), 0);
    EXPECT_EQ(out, nullptr);
    for (int v = 0; v < VOICE_COUNT; ++v)
      EXPECT_EQ(screenRowTrimmed(v + 1), v < c.warnedVoices ? "Warning!! Total ticks in voice " +
                                                                  std::to_string(v + 1) + " is " +
                                                                  std::to_string(c.shownTotal)
                                                            : "");
    EXPECT_EQ(file(), "earlier");
    EXPECT_EQ(dirEntries().size(), 1u);
  }
}

// The messages of the writer's steps in the order of its writes, for a song whose voices each hold
// one record at most.
std::vector<std::string> writeMessages(int noteRecords0) {
  // One write for the header, then two for the tempo list: its count and its single default
  // record.
  std::vector<std::string> m = {"Error writting AdLib header record", "Error writting tempo events",
                                "Error writting tempo events"};
  for (int v = 0; v < VOICE_COUNT; ++v) {
    std::string n = std::to_string(v);
    // The three fixed writes are the voice name, the total and the instrument track's name. Notes
    // go out in blocks of up to 512 records, so the parameter really counts blocks.
    int notes = 3 + (v == 0 ? noteRecords0 : 0);
    for (int i = 0; i < notes; ++i) m.push_back("Error outputting voice " + n + " notes");
    // Count, record, and the name of the track that follows, which belongs to this step's message.
    // Pitch has no following name and so takes two writes.
    for (int i = 0; i < 3; ++i) m.push_back("Error outputting voice " + n + " instruments");
    for (int i = 0; i < 3; ++i) m.push_back("Error outputting voice " + n + " volume");
    for (int i = 0; i < 2; ++i) m.push_back("Error outputting voice " + n + " pitch");
  }
  return m;
}

TEST_F(WriterTest, EveryShortWriteFailsItsStepAndKeepsTheEarlierFile) {
  const std::vector<std::string> messages = writeMessages(1);
  long before = hostWriteCount();
  singleNote();
  ASSERT_EQ(write(), 1);
  // 3 + 11 * 11 + 1 = 125 writes. If the writer gains or loses one, this stops the test before the
  // loop pairs writes with the wrong messages.
  ASSERT_EQ(size_t(hostWriteCount() - before), messages.size());
  for (size_t n = 1; n <= messages.size(); ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    song("Q");
    scriptBackendInstall();
    putFile("earlier");
    singleNote();
    // Armed after the song is built, so that n counts from the writer's first write.
    hostFailWriteAt(long(n));
    HostFile* out = nullptr;
    EXPECT_EQ(writeRol(&out), 0);
    // The open succeeded, so the caller still owns a file to close; that close reports failure and
    // leaves the earlier file in place.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(hostClose(out), 0);
    EXPECT_EQ(screenRowTrimmed(20), messages[n - 1]);
    EXPECT_EQ(file(), "earlier");
    EXPECT_EQ(dirEntries().size(), 1u);
  }
}

TEST_F(WriterTest, EveryFailedAllocationWritesNothing) {
  singleNote();
  long before = hostAllocationCount();
  ASSERT_EQ(write(), 1);
  long allocations = hostAllocationCount() - before;
  // One tempo event and three events for each of the 11 voices: 34 allocations.
  ASSERT_EQ(allocations, 1 + 3 * VOICE_COUNT);  // the default events of every list
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    song("Q");
    scriptBackendInstall();
    putFile("earlier");
    singleNote();
    hostFailAllocationAt(n);
    HostFile* out = nullptr;
    EXPECT_EQ(writeRol(&out), 0);
    // The default events are allocated before the open, so unlike a short write this leaves no
    // file to close.
    EXPECT_EQ(out, nullptr);
    // Allocation 1 is the tempo event; after it come three per voice. For n = 5, (5 - 2) / 3 = 1
    // and the remainder is 0: the instruments of voice 1.
    std::string v = std::to_string((n - 2) / 3);
    const std::string kinds[] = {"instruments", "volume", "pitch"};
    std::string want = n == 1 ? "Error writting tempo events"
                              : "Error outputting voice " + v + " " + kinds[(n - 2) % 3];
    EXPECT_EQ(screenRowTrimmed(20), want);
    EXPECT_EQ(file(), "earlier");
    EXPECT_EQ(dirEntries().size(), 1u);
  }
}

TEST_F(WriterTest, CannotOpenOutput) {
  // This directory is never created, so the open itself fails.
  std::strcpy(config.outputDir, (dir / "missing").c_str());
  singleNote();
  HostFile* out = nullptr;
  EXPECT_EQ(writeRol(&out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(screenRowTrimmed(20), "Cannot open output file");
}

}  // namespace
