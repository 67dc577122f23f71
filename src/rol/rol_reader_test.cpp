// The ROL reader on every example (packed back to the same bytes), and on files that are cut, padded or lie.
#include "rol/rol_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/script_backend.h"
#include "pipeline/build_song.h"
#include "midi/smf_writer.h"
#include "rol/rol_header.h"
#include "rol/rol_writer.h"
#include "shell/config.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes an int so that signed fields and counts up to 65535 both fit: -1 goes out as FF FF, 30000
// as 30 75.
void putU16(Bytes& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}
// The bits are copied, not converted, so a float that was read comes back as the same four bytes.
void putF32(Bytes& b, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(bits >> (8 * i)));
}
// Padded with zeros to 15 bytes, and cut there when longer.
void putName(Bytes& b, const std::string& text) {
  for (size_t i = 0; i < 15; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}
void putValues(Bytes& b, const RolList<RolValueEvent>& list) {
  putU16(b, list.count);
  for (const RolValueEvent& e : list) {
    putU16(b, e.time);
    putF32(b, e.value);
  }
}

// Packs a model read from one of our files back into the layout our writer uses; the header is
// taken from the file itself, except the fields the reader keeps.
Bytes pack(const RolModel& song, const Bytes& file) {
  Bytes b(file.begin(), file.begin() + 201);
  // Only 39 bytes: the reader forces the last one to 0, so byte 39 of the signature stays as the
  // file has it.
  std::memcpy(&b[4], song.signature, 39);
  b[44] = uint8_t(song.ticksPerBeat);
  b[45] = uint8_t(song.ticksPerBeat >> 8);
  // The model does not say which nonzero mode byte the file held. A melodic song is packed with 1,
  // so only a file with 0 or 1 there can compare equal.
  b[53] = song.percussive ? 0 : 1;
  // Cuts off the header's last four bytes, 197 to 200, so that the tempo written next is the
  // model's.
  b.resize(197);
  putF32(b, song.basicTempo);
  putValues(b, song.tempos);
  char name[32];
  for (int v = 0; v < song.voiceCount; ++v) {
    const RolVoice& voice = song.voices[v];
    // The reader skips track names, so they are made again here in the writer's spelling: counted
    // from 0, padded to two places for voices and instruments but not for volumes and pitches. A
    // different spelling in the writer would make the comparison fail.
    std::snprintf(name, sizeof name, "Voice %2d", v);
    putName(b, name);
    putU16(b, voice.totalTicks);
    for (const RolNote& n : voice.notes) {
      putU16(b, n.number);
      putU16(b, n.ticks);
    }
    std::snprintf(name, sizeof name, "Instrument %2d", v);
    putName(b, name);
    putU16(b, voice.instruments.count);
    for (const RolInstrumentEvent& e : voice.instruments) {
      putU16(b, e.time);
      for (int i = 0; i < 9; ++i) b.push_back(uint8_t(e.name[i]));
      // The filler bytes are not in the model; they are expected to be zero in our files.
      b.insert(b.end(), 3, 0);
    }
    std::snprintf(name, sizeof name, "Volume %d", v);
    putName(b, name);
    putValues(b, voice.volumes);
    std::snprintf(name, sizeof name, "Pitch %d", v);
    putName(b, name);
    putValues(b, voice.pitches);
  }
  return b;
}

// A .ROL file of one of the examples, built in memory by the real build.
Bytes buildExample(const char* name) {
  // rolHeader and config are shared by the whole program, so both are reset: settings of the
  // example built before would otherwise carry over into this one.
  initRolHeader();
  config = ConfigRecord{};
  std::snprintf(config.inputDir, sizeof config.inputDir, "%s/examples", SCORIX_SOURCE_DIR);
  std::strcpy(config.outputDir, "/tmp");
  std::strcpy(config.sourceName, name);
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  hostWriteToMemory(true);
  buildSong();
  size_t length = 0;
  const unsigned char* bytes = hostMemoryOutput(&length);
  // The bytes are copied while output to memory is still on. A build that gives none returns an
  // empty file, for the caller to notice.
  Bytes out = bytes ? Bytes(bytes, bytes + length) : Bytes{};
  hostWriteToMemory(false);
  return out;
}

// Builds each example, reads it and packs the model again: a field lost or misread on the way
// shows up as a differing byte.
TEST(RolReader, ReadsEveryExampleWhole) {
  for (const char* name : {"ode.scx", "minuet.scx", "round.scx", "groove.scx"}) {
    SCOPED_TRACE(name);
    Bytes file = buildExample(name);
    ASSERT_FALSE(file.empty());
    RolModel song;
    RolReadError error;
    ASSERT_TRUE(readRol(file.data(), file.size(), song, error)) << error.message;
    // groove.scx is the percussive example, so all 11 voices are read from it; the others give 9.
    EXPECT_EQ(song.voiceCount, std::strcmp(name, "groove.scx") == 0 ? 11 : 9);
    Bytes packed = pack(song, file);
    // A melodic song's voices 10 and 11 stand in the file but are not read.
    ASSERT_LE(packed.size(), file.size());
    // Only a percussive song is read to its last voice, so only there must the lengths agree. For
    // a melodic one the packed bytes have to equal the start of the file.
    if (song.percussive) {
      EXPECT_EQ(packed.size(), file.size());
    }
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), file.begin()));
    int16_t longest = 0;
    for (int v = 0; v < song.voiceCount; ++v) {
      const RolVoice& voice = song.voices[v];
      int sum = 0;
      for (const RolNote& n : voice.notes) sum += n.ticks;
      // The reader would accept a last note that passes the total; the writer's notes have to end
      // exactly on it.
      EXPECT_EQ(sum, voice.totalTicks) << "voice " << v + 1;
      longest = std::max(longest, voice.totalTicks);
    }
    EXPECT_EQ(song.totalTicks, longest);
  }
}

// The song the writer keeps for scorix-build --midi is what a reader of its file gets.
TEST(RolReader, TheWriterKeepsWhatItsFileHolds) {
  for (const char* name : {"ode.scx", "minuet.scx", "round.scx", "groove.scx"}) {
    SCOPED_TRACE(name);
    RolModel kept;
    bool isKept = false;
    // Must come before the build, which fills both variables. The pointers are withdrawn right
    // after it because kept and isKept last for one pass of the loop only.
    keepWrittenSong(&kept, &isKept);
    Bytes file = buildExample(name);
    keepWrittenSong(nullptr, nullptr);
    ASSERT_TRUE(isKept);
    RolModel read;
    RolReadError error;
    ASSERT_TRUE(readRol(file.data(), file.size(), read, error)) << error.message;
    // Both sides take the header from the same file, so fields that pack does not write from the
    // model, such as beatsPerMeasure, are not compared here. totalTicks is not packed either and
    // gets its own check.
    EXPECT_EQ(pack(kept, file), pack(read, file));
    EXPECT_EQ(kept.totalTicks, read.totalTicks);
    MidiFile a, b;
    char message[96];
    // Also converts both models to MIDI, so a difference that matters to the converter is found
    // even where pack would hide it.
    ASSERT_TRUE(rolToMidi(kept, a, nullptr, message, sizeof message));
    ASSERT_TRUE(rolToMidi(read, b, nullptr, message, sizeof message));
    EXPECT_TRUE(a.size == b.size && std::memcmp(a.bytes.get(), b.bytes.get(), a.size) == 0);
  }
}

// A small melodic file by hand: voice 1 plays two notes, every other voice is empty.
Bytes smallSong(int voices = 11) {
  // Starts as 201 zero bytes, so major version 0 needs no line of its own; byte 2 makes the minor
  // version 4.
  Bytes b(201, 0);
  b[2] = 4;
  std::memcpy(&b[4], "SMALL.ROL", 9);
  b[44] = 4;   // ticks per beat
  b[46] = 4;   // beats per measure
  b[53] = 1;   // melodic
  std::memcpy(&b[182], "Tempo", 5);
  // Drops the last four header bytes so that putF32 appends the basic tempo at 197. The tempo
  // track behind it is one event: multiplier 1 at time 0.
  b.resize(197);
  putF32(b, 120.0f);
  putU16(b, 1);
  putU16(b, 0);
  putF32(b, 1.0f);
  // Voice 1 takes 102 bytes and an empty one 94, as it lacks only the two notes and still has its
  // instrument, volume and pitch events. The file has 209 + 102 + 10 * 94 = 1251 bytes with 11
  // voices, 1063 with 9.
  for (int v = 0; v < voices; ++v) {
    putName(b, "Voice");
    // The total must match the notes below, 4 + 4 = 8.
    putU16(b, v == 0 ? 8 : 0);
    if (v == 0) {
      putU16(b, 60);
      putU16(b, 4);
      putU16(b, 62);
      putU16(b, 4);
    }
    putName(b, "Instrument");
    putU16(b, 1);
    putU16(b, 0);
    // The array's zeros pad the text to 12 bytes, which covers the 9-byte name and the 3 filler
    // bytes.
    const char instrument[12] = "flute1";
    b.insert(b.end(), instrument, instrument + 12);
    putName(b, "Volume");
    putU16(b, 1);
    putU16(b, 0);
    putF32(b, 0.75f);
    putName(b, "Pitch");
    putU16(b, 1);
    putU16(b, 0);
    putF32(b, 1.0f);
  }
  return b;
}

// Offsets in the file smallSong makes, added up track by track. They hold only while it has one
// tempo event and voice 1 has two notes and one instrument, volume and pitch event: change that
// and the tests below damage the wrong bytes.
constexpr size_t TEMPO_COUNT_AT = 201;
// 201 header bytes, the tempo count, one tempo event and the voice's name: 224.
constexpr size_t VOICE1_TOTAL_AT = 201 + 2 + 6 + 15;
constexpr size_t VOICE1_TICKS_AT = VOICE1_TOTAL_AT + 2 + 2;  // of the first note
// Behind the total, two notes of 4 bytes and the instrument track's name: 224 + 2 + 8 + 15 = 249.
constexpr size_t VOICE1_INSTRUMENTS_AT = VOICE1_TOTAL_AT + 2 + 8 + 15;
constexpr size_t VOICE1_INSTRUMENT_NAME_AT = VOICE1_INSTRUMENTS_AT + 2 + 2;
constexpr size_t VOICE1_VOLUMES_AT = VOICE1_INSTRUMENTS_AT + 2 + 14 + 15;
constexpr size_t VOICE1_PITCHES_AT = VOICE1_VOLUMES_AT + 2 + 6 + 15;

TEST(RolReader, ReadsAHandMadeFile) {
  Bytes file = smallSong();
  RolModel song;
  RolReadError error;
  ASSERT_TRUE(readRol(file.data(), file.size(), song, error)) << error.message;
  EXPECT_STREQ(song.signature, "SMALL.ROL");
  EXPECT_EQ(song.ticksPerBeat, 4);
  EXPECT_EQ(song.beatsPerMeasure, 4);
  EXPECT_FALSE(song.percussive);
  EXPECT_EQ(song.basicTempo, 120.0f);
  ASSERT_EQ(song.tempos.count, 1);
  EXPECT_EQ(song.tempos.items[0].value, 1.0f);
  const RolVoice& v = song.voices[0];
  ASSERT_EQ(v.notes.count, 2);
  EXPECT_EQ(v.notes.items[1].number, 62);
  EXPECT_EQ(v.notes.items[1].ticks, 4);
  EXPECT_STREQ(v.instruments.items[0].name, "flute1");
  EXPECT_EQ(v.volumes.items[0].value, 0.75f);
  // A total of 0 leaves the list empty, and the reader still has to find the tracks behind it.
  EXPECT_EQ(song.voices[1].notes.count, 0);
  EXPECT_EQ(song.totalTicks, 8);
}

// What real files from elsewhere hold and ROL players accept.
TEST(RolReader, ToleratesWhatPlayersAccept) {
  // change edits a fresh smallSong in place or replaces it altogether, as the file of 9 voices
  // does.
  struct Case {
    const char* what;
    void (*change)(Bytes&);
  };
  const Case cases[] = {
      {"bytes after the last voice", [](Bytes& b) { b.insert(b.end(), 1000, 0xEE); }},
      {"a melodic file that ends after voice 9", [](Bytes& b) { b = smallSong(9); }},
      {"empty event lists", [](Bytes& b) {
         Bytes s = smallSong();
         b.assign(s.begin(), s.begin() + TEMPO_COUNT_AT);
         putU16(b, 0);
         // Leaves out 8 bytes, the old count and its one event, so the zero count is followed
         // directly by voice 1.
         b.insert(b.end(), s.begin() + TEMPO_COUNT_AT + 8, s.end());
       }},
      {"names and filler of any bytes, no NUL in the name", [](Bytes& b) {
         // Fills the whole signature, so no NUL is left in it.
         std::memset(&b[4], '~', 40);
         std::memset(&b[VOICE1_INSTRUMENT_NAME_AT], 'x', 12);
       }},
      {"a last note that passes the total", [](Bytes& b) { b[VOICE1_TOTAL_AT] = 6; }},
  };
  // The model is new in each pass because readRol does not clear one that was used. In the last
  // case the notes' 4 + 4 = 8 ticks pass a total of 6, and the file is still accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = smallSong();
    c.change(file);
    RolModel song;
    RolReadError error;
    EXPECT_TRUE(readRol(file.data(), file.size(), song, error)) << error.message;
  }
  Bytes named = smallSong();
  std::memset(&named[VOICE1_INSTRUMENT_NAME_AT], 'x', 12);
  RolModel song;
  RolReadError error;
  ASSERT_TRUE(readRol(named.data(), named.size(), song, error));
  // Eight letters of the nine in the file: the reader puts a NUL over the last.
  EXPECT_STREQ(song.voices[0].instruments.items[0].name, "xxxxxxxx");
}

// Every way a file can promise more than it holds gives a clear error, never a read past its end
// (the test binary also runs under AddressSanitizer, which would catch one).
TEST(RolReader, RefusesFilesThatLie) {
  // at is where the damage is done and offset where the reader must report it. They differ for the
  // negative note, which is reported at the start of its record, 2 bytes before its ticks.
  struct Case {
    const char* what;
    size_t at;
    int value;  // 16-bit value written at `at`
    const char* message;
    size_t offset;
  };
  const Case cases[] = {
      {"major version 1", 0, 1, "not a ROL file of version 0.4 (version 1.4)", 0},
      {"tempo count past the end", TEMPO_COUNT_AT, 0xFFFF,
       "the tempo track: 65535 records promised, the file holds", TEMPO_COUNT_AT},
      {"negative total", VOICE1_TOTAL_AT, 0x8000, "voice 1: total of -32768 ticks", VOICE1_TOTAL_AT},
      {"negative note", VOICE1_TICKS_AT, 0xFFFF, "voice 1: a note of -1 ticks", VOICE1_TICKS_AT - 2},
      {"instrument count past the end", VOICE1_INSTRUMENTS_AT, 30000,
       "the instruments of voice 1: 30000 records promised", VOICE1_INSTRUMENTS_AT},
      {"volume count past the end", VOICE1_VOLUMES_AT, 0x7FFF,
       "the volumes of voice 1: 32767 records promised", VOICE1_VOLUMES_AT},
      {"pitch count past the end", VOICE1_PITCHES_AT, 0x8001,
       "the pitches of voice 1: 32769 records promised", VOICE1_PITCHES_AT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = smallSong();
    // Low byte first, as the file stores it: 30000 is 0x7530 and goes in as 30 75.
    file[c.at] = uint8_t(c.value);
    file[c.at + 1] = uint8_t(c.value >> 8);
    RolModel song;
    RolReadError error;
    ASSERT_FALSE(readRol(file.data(), file.size(), song, error));
    // rfind from position 0 tests for a prefix, so the cases need not give the number of records
    // the file does hold, which follows from the length of smallSong.
    EXPECT_EQ(std::string(error.message).rfind(c.message, 0), 0u) << error.message;
    EXPECT_EQ(error.offset, c.offset);
  }
}

TEST(RolReader, RefusesAFileCutAnywhere) {
  // Nine voices, so that every byte counts: in a melodic file of 11 a cut inside the last two
  // would go unnoticed, as they are not read.
  Bytes whole = smallSong(9);
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of exactly length bytes, so that a read past it is a read past the allocation.
    std::unique_ptr<uint8_t[]> cut(new uint8_t[length + 1]);
    std::memcpy(cut.get(), whole.data(), length);
    RolModel song;
    RolReadError error;
    ASSERT_FALSE(readRol(cut.get(), length, song, error));
    std::string message = error.message;
    // The first message comes from a cut inside a name, a count, the header or the notes, the
    // second from a cut inside a counted list.
    EXPECT_TRUE(message.rfind("the file ends inside", 0) == 0 ||
                message.find("records promised, the file holds") != std::string::npos)
        << message;
    EXPECT_LE(error.offset, length);
  }
}

TEST(RolReader, TotalsThatTheNotesNeverReach) {
  Bytes file = smallSong();
  // The notes' 8 ticks are followed by the text "Instrument", read as notes of 29811 and 25965
  // ticks, which passes the total at 55784. The reader is then 8 bytes too far, takes "e1" of
  // "flute1" for the instrument count, 12645, and refuses it.
  file[VOICE1_TOTAL_AT] = 0xFF;  // 32,767 ticks: the reader runs on into the next tracks' bytes
  file[VOICE1_TOTAL_AT + 1] = 0x7F;
  RolModel song;
  RolReadError error;
  ASSERT_FALSE(readRol(file.data(), file.size(), song, error));
  EXPECT_NE(std::string(error.message).find("voice 1"), std::string::npos) << error.message;
  // The exact message depends on the bytes that happen to follow, so only the voice and an offset
  // inside the file are checked.
  EXPECT_LE(error.offset, file.size());
}

}  // namespace
