// The MIDI writer on small songs, one kind of event each, against MIDI bytes worked out by hand.
// Channel events share a running status; a note ends as a note-on of velocity 0.
#include "midi/smf_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "rol/rol_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts a fresh copy of items in place of whatever the list held, so a test can call it again to
// override what startSong set, as the tempo cases do. The count is 16 bits wide, so a list holds
// at most 65,535 items.
template <typename T>
void setList(RolList<T>& list, std::initializer_list<T> items) {
  list.items.reset(new T[items.size()]);
  std::copy(items.begin(), items.end(), list.items.get());
  list.count = uint16_t(items.size());
}

RolInstrumentEvent instrument(int16_t time, const char* name) {
  RolInstrumentEvent e{time, {}};
  // The braces above zero the whole name, and at most all but its last byte is copied, so a name
  // that is too long is cut but stays terminated.
  std::strncpy(e.name, name, sizeof e.name - 1);
  return e;
}

// A melodic song of 4 ticks a beat, 4 beats a measure, at 120 beats a minute, tempo 1 from tick 0.
void startSong(RolModel& song, bool percussive = false) {
  song.ticksPerBeat = 4;
  song.beatsPerMeasure = 4;
  song.basicTempo = 120.0f;
  song.percussive = percussive;
  song.voiceCount = percussive ? 11 : 9;
  setList(song.tempos, {{0, 1.0f}});
}
// Derives the lengths from the notes, so times in a test must fit them: the ticks are summed as
// int and stored in 16 bits, hence at most 32,767 a voice.
void setNotes(RolModel& song, int voice, std::initializer_list<RolNote> notes) {
  RolVoice& v = song.voices[voice];
  setList(v.notes, notes);
  int total = 0;
  for (const RolNote& n : notes) total += n.ticks;
  v.totalTicks = int16_t(total);
  // The song's length only grows here, so the longest voice decides it whatever the order of the
  // calls: 8 ticks of rests and then a voice of 2 leave it at 8.
  if (v.totalTicks > song.totalTicks) song.totalTicks = v.totalTicks;
}

// A global because MidiWarning is a bare function pointer with no argument for context. It holds
// the warnings of the latest convert only.
std::vector<std::string> warnings;
void recordWarning(const char* message) { warnings.push_back(message); }

// Expects success and returns a copy of the bytes, which outlives the MidiFile that owns them. A
// failure is recorded with the converter's message and does not stop the test.
Bytes convert(const RolModel& song) {
  MidiFile midi;
  char error[96] = "";
  warnings.clear();
  EXPECT_TRUE(rolToMidi(song, midi, recordWarning, error, sizeof error)) << error;
  return Bytes(midi.bytes.get(), midi.bytes.get() + midi.size);
}

// The bodies of the file's track chunks, after checking the header chunk.
std::vector<Bytes> tracks(const Bytes& file, int ticksPerBeat) {
  std::vector<Bytes> out;
  // The chunk's name, its length of 6 and format 1. The division is compared next, and the track
  // count only at the end, when the chunks have been counted.
  const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  EXPECT_TRUE(file.size() >= 14 && std::equal(header.begin(), header.end(), file.begin()));
  EXPECT_EQ(file[12] << 8 | file[13], ticksPerBeat);
  size_t at = 14;
  while (at + 8 <= file.size()) {
    EXPECT_EQ(std::string(file.begin() + long(at), file.begin() + long(at) + 4), "MTrk");
    size_t length = size_t(file[at + 4]) << 24 | size_t(file[at + 5]) << 16 | size_t(file[at + 6]) << 8 | file[at + 7];
    at += 8;
    // A chunk that claims more bytes than are left ends the walk before an iterator can pass the
    // end of the file.
    if (at + length > file.size()) break;
    out.emplace_back(file.begin() + long(at), file.begin() + long(at + length));
    at += length;
  }
  // Bytes left over behind the last chunk, too few for another chunk header, show up here.
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(size_t(file[10] << 8 | file[11]), out.size());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A meta event at delta 0. The length is written as one byte, so s must stay under 128 characters:
// "Tempo" gives 0, FF, 03, 5 and its five letters.
Bytes text(uint8_t type, const char* s) {
  std::string body(s);
  Bytes out = {0, 0xFF, type, uint8_t(body.size())};
  for (char c : body) out.push_back(uint8_t(c));
  return out;
}
const Bytes TEMPO_NAME = text(0x03, "Tempo");
// The denominator is a power of two, so 4, 2 means 4/4; then come 24 MIDI clocks a metronome click
// and 8 thirty-second notes a quarter.
const Bytes FOUR_FOUR = {0, 0xFF, 0x58, 4, 4, 2, 24, 8};
const Bytes TEMPO_120 = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20};  // 500,000 µs a beat
// Controllers 101 and 100 select RPN 0, 6 and 38 set one semitone and no cents, and the closing
// 127s deselect it, so that later data entry cannot change the range. The track is left with
// controller status running, which the events after it may use.
Bytes bendRange(uint8_t ch) {
  uint8_t s = uint8_t(0xB0 | ch);
  return {0, s, 101, 0, 0, 100, 0, 0, 6, 1, 0, 38, 0, 0, 101, 127, 0, 100, 127};  // running status
}
// The delta is a single byte, so it must be below 128.
Bytes endOfTrack(uint8_t delta) { return {delta, 0xFF, 0x2F, 0}; }

TEST(SmfWriter, OneNote) {
  RolModel song;
  startSong(song);
  setNotes(song, 0, {{60, 4}});
  std::vector<Bytes> t = tracks(convert(song), 4);
  ASSERT_EQ(t.size(), 2u);
  // The tempo track runs to the song's end at tick 4, while the voice's track ends right at its
  // last event, with delta 0.
  EXPECT_EQ(t[0], cat({TEMPO_NAME, FOUR_FOUR, TEMPO_120, endOfTrack(4)}));
  EXPECT_EQ(t[1], cat({text(0x03, "Voice 1"), bendRange(0), {0, 0x90, 60, 100, 4, 60, 0}, endOfTrack(0)}));
  EXPECT_TRUE(warnings.empty());
}

// Each kind of event of a voice, on voice 3 (channel 3), and the note records around them.
TEST(SmfWriter, VoiceEvents) {
  struct Case {
    const char* what;
    void (*setUp)(RolModel&);
    Bytes events;  // after the track name and the bend range
  };
  // Deltas of 128 or more take two bytes, seven bits each, high part first: 0x81 0x48 is 128 + 72
  // = 200, and 0x81 0x00 is 128.
  const Case cases[] = {
      {"program, volume and pitch at the note",
       [](RolModel& s) {
         setNotes(s, 2, {{60, 4}});
         setList(s.voices[2].instruments, {instrument(0, "FLUTE1")});
         // Half of 127 is 63.5, cut to 63.
         setList(s.voices[2].volumes, {{0, 0.5f}});
         // A bend is 14 bits, low seven first: 1.0 gives 00 40, which is 8192, the centre; 2.0
         // gives 7E 7F, which is 16382; 0.0 gives 0.
         setList(s.voices[2].pitches, {{0, 1.0f}, {2, 2.0f}, {3, 0.0f}});
       },
       {0, 0xC2, 73, 0, 0xB2, 7, 63, 0, 0xE2, 0x00, 0x40, 0, 0x92, 60, 100,
        2, 0xE2, 0x7E, 0x7F, 1, 0, 0, 1, 0x92, 60, 0}},
      {"rests, a note after a long rest, notes end to end",
       [](RolModel& s) { setNotes(s, 2, {{0, 200}, {62, 4}, {64, 4}, {0, 4}, {65, 2}}); },
       {0x81, 0x48, 0x92, 62, 100, 4, 62, 0, 0, 64, 100, 4, 64, 0, 4, 65, 100, 2, 65, 0}},
      {"a note longer than a one-byte delta, then a rest longer than one",
       [](RolModel& s) { setNotes(s, 2, {{60, 130}, {62, 1}, {0, 128}, {64, 1}}); },
       {0, 0x92, 60, 100, 0x81, 0x02, 60, 0, 0, 62, 100, 1, 62, 0, 0x81, 0x00, 64, 100, 1, 64, 0}},
      {"a volume change while a note sounds, and one as it ends",
       [](RolModel& s) {
         setNotes(s, 2, {{60, 4}, {62, 4}});
         // At tick 4 the order matters: the old note ends, then the volume changes, then the new
         // note starts, so the change touches only the new one. Volume 0 does not drop a melodic
         // note.
         setList(s.voices[2].volumes, {{2, 1.0f}, {4, 0.0f}});
       },
       {0, 0x92, 60, 100, 2, 0xB2, 7, 127, 2, 0x92, 60, 0, 0, 0xB2, 7, 0, 0, 0x92, 62, 100, 4, 62, 0}},
      {"note numbers as ROL players clamp them; 0-tick records sound nothing",
       [](RolModel& s) { setNotes(s, 2, {{5, 1}, {70, 0}, {120, 1}}); },
       {0, 0x92, 12, 100, 1, 12, 0, 0, 107, 100, 1, 107, 0}},
      {"events a player never reaches: out of order, at or after the song's end",
       [](RolModel& s) {
         setNotes(s, 2, {{60, 4}});
         // Both are at tick 1, and the second time does not rise, so organ1 (program 16) stays and
         // piano1 is dropped.
         setList(s.voices[2].instruments, {instrument(1, "organ1"), instrument(1, "piano1")});
         // The event at tick 2 follows one at tick 3 and is dropped. The first volume needs no
         // status byte, since the bend range left 0xB2 running.
         setList(s.voices[2].volumes, {{0, 1.0f}, {3, 0.5f}, {2, 0.25f}});
         // Tick 4 is the song's end, so no bend is written.
         setList(s.voices[2].pitches, {{4, 2.0f}});
       },
       {0, 7, 127, 0, 0x92, 60, 100, 1, 0xC2, 16, 2, 0xB2, 7, 63, 1, 0x92, 60, 0}},
      {"names of other banks: a stem of ours, a usual AdLib name, none",
       [](RolModel& s) {
         setNotes(s, 2, {{60, 1}, {60, 1}, {60, 1}});
         // One change for each one-tick note: flute2 finds 73 by its stem, CLAR1 is 71, and nosuch
         // falls back to program 0.
         setList(s.voices[2].instruments,
                 {instrument(0, "flute2"), instrument(1, "CLAR1"), instrument(2, "nosuch")});
       },
       {0, 0xC2, 73, 0, 0x92, 60, 100, 1, 60, 0, 0, 0xC2, 71, 0, 0x92, 60, 100,
        1, 60, 0, 0, 0xC2, 0, 0, 0x92, 60, 100, 1, 60, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RolModel song;
    startSong(song);
    c.setUp(song);
    std::vector<Bytes> t = tracks(convert(song), 4);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], cat({text(0x03, "Voice 3"), bendRange(2), c.events, endOfTrack(0)}));
  }
}

TEST(SmfWriter, WarnsOnceForAnInstrumentWithoutProgram) {
  RolModel song;
  startSong(song);
  setNotes(song, 0, {{60, 1}});
  setNotes(song, 1, {{60, 1}});
  setList(song.voices[0].instruments, {instrument(0, "nosuch")});
  setList(song.voices[1].instruments, {instrument(0, "nosuch")});
  convert(song);
  ASSERT_EQ(warnings.size(), 1u);
  // The message counts programs from 1, so its program 1 is the 0 written in the file.
  EXPECT_EQ(warnings[0], "instrument nosuch has no General MIDI program: program 1");
}

TEST(SmfWriter, TempoTrack) {
  struct Case {
    const char* what;
    uint16_t ticksPerBeat;
    int16_t beatsPerMeasure;
    std::initializer_list<RolValueEvent> tempos;
    Bytes events;  // after the track name
  };
  // Each multiplier applies to the basic tempo, not to the one before: 120 times 2 is 240 beats a
  // minute, 250,000 µs or 03 D0 90; 120 times 0.5 is 60, 1,000,000 µs or 0F 42 40. At 120 ticks a
  // beat the tempo is divided by 120 / 60, which also gives 60. With 0 beats a measure no time
  // signature is written.
  const Case cases[] = {
      {"multipliers from tick 0", 4, 3, {{0, 2.0f}, {4, 0.5f}},
       {0, 0xFF, 0x58, 4, 3, 2, 24, 8, 0, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 4, 0xFF, 0x51, 3, 0x0F, 0x42,
        0x40, 4, 0xFF, 0x2F, 0}},
      {"none at tick 0: the basic tempo, and one a player never reaches", 4, 0, {{2, 2.0f}, {1, 3.0f}},
       {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 2, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 6, 0xFF, 0x2F, 0}},
      {"ticks per beat above 60 play slower by tpb / 60", 120, 4, {{0, 1.0f}},
       {0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 8, 0xFF, 0x2F, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RolModel song;
    startSong(song);
    song.ticksPerBeat = c.ticksPerBeat;
    song.beatsPerMeasure = c.beatsPerMeasure;
    setList(song.tempos, c.tempos);
    // Eight ticks, so the deltas of each case's tempo track add up to 8.
    setNotes(song, 0, {{60, 8}});
    std::vector<Bytes> t = tracks(convert(song), c.ticksPerBeat);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], cat({TEMPO_NAME, c.events}));
  }
}

TEST(SmfWriter, PercussiveVoicesPlayTheDrumChannel) {
  RolModel song;
  startSong(song, true);
  setNotes(song, 0, {{60, 2}});
  for (int v = 6; v < 11; ++v) {
    // The drum key comes from the voice, so the 48 here must not appear in the output.
    setNotes(song, v, {{48, 1}, {0, 1}});
    setList(song.voices[v].instruments, {instrument(0, "snare1")});  // no program on channel 10
    setList(song.voices[v].pitches, {{0, 2.0f}});                    // drums are not bent
  }
  setList(song.voices[7].volumes, {{0, 0.5f}});  // a drum's volume is its notes' velocity
  // A note-on of velocity 0 would mean a note's end, so the note is left out, but the voice keeps
  // its track.
  setList(song.voices[8].volumes, {{0, 0.0f}});  // silent: no note at all
  std::vector<Bytes> t = tracks(convert(song), 4);
  ASSERT_EQ(t.size(), 7u);
  const uint8_t keys[5] = {36, 38, 45, 49, 42};
  for (int v = 6; v < 11; ++v) {
    SCOPED_TRACE(v);
    char name[32];
    std::snprintf(name, sizeof name, "Voice %d", v + 1);
    uint8_t velocity = v == 7 ? 63 : 127;
    Bytes notes = v == 8 ? Bytes{} : Bytes{0, 0x99, keys[v - 6], velocity, 1, keys[v - 6], 0};
    // Track 0 is the tempo and track 1 voice 1, so voice index 6 is track 2. Drum tracks have no
    // bend range.
    EXPECT_EQ(t[size_t(v - 4)], cat({text(0x03, name), notes, endOfTrack(0)}));
  }
}

TEST(SmfWriter, TracksOnlyForVoicesThatSound) {
  RolModel song;
  startSong(song);
  setNotes(song, 1, {{0, 8}});  // rests only
  setNotes(song, 4, {{67, 2}});
  std::vector<Bytes> t = tracks(convert(song), 4);
  ASSERT_EQ(t.size(), 2u);
  // The channel follows the voice, not the track: the second track still plays on channel index 4.
  EXPECT_EQ(t[1], cat({text(0x03, "Voice 5"), bendRange(4), {0, 0x94, 67, 100, 2, 67, 0}, endOfTrack(0)}));
  // The song ends with its longest voice, rests and all.
  EXPECT_EQ(t[0], cat({TEMPO_NAME, FOUR_FOUR, TEMPO_120, endOfTrack(8)}));
}

TEST(SmfWriter, RefusesWhatCannotBeAMidiFile) {
  struct Case {
    const char* what;
    // Wide enough for 40000, whose top bit a MIDI division reserves for SMPTE time.
    uint16_t ticksPerBeat;
    bool notes;
    const char* message;
  };
  const Case cases[] = {
      {"no ticks per beat", 0, true, "0 ticks per beat cannot be a MIDI division"},
      {"a division past 15 bits", 40000, true, "40000 ticks per beat cannot be a MIDI division"},
      {"no note", 4, false, "no notes to convert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RolModel song;
    startSong(song);
    song.ticksPerBeat = c.ticksPerBeat;
    if (c.notes) setNotes(song, 0, {{60, 4}});
    else setNotes(song, 0, {{0, 4}});
    MidiFile midi;
    char error[96] = "";
    EXPECT_FALSE(rolToMidi(song, midi, nullptr, error, sizeof error));
    EXPECT_STREQ(error, c.message);
  }
}

// Our bank's melodic instruments stand in the bank in program order: record n is program n + 1.
TEST(SmfWriter, ProgramsFollowTheBank) {
  std::ifstream in(std::string(SCORIX_SOURCE_DIR) + "/data/standard.bnk", std::ios::binary);
  Bytes bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A bank that could not be opened reads as empty and stops here, before the header fields are
  // indexed.
  ASSERT_GT(bank.size(), 28u);
  size_t used = size_t(bank[8] | bank[9] << 8);
  size_t names = size_t(bank[12] | bank[13] << 8 | bank[14] << 16 | bank[15] << 24);
  int melodic = 0;
  for (size_t i = 0; i < used; ++i) {
    // Entries are 12 bytes: a 16-bit little-endian index, one byte passed over, and a name of 9
    // bytes.
    const uint8_t* entry = &bank[names + 12 * i];
    int index = entry[0] | entry[1] << 8;
    // One byte more than the field, so a name that fills all 9 is still terminated.
    char name[10] = {};
    std::memcpy(name, entry + 3, 9);
    SCOPED_TRACE(name);
    if (index < 128) {
      EXPECT_EQ(gmProgram(name), index);
      ++melodic;
    }
  }
  // Without this count a bank with too few melodic entries would pass the loop unnoticed.
  EXPECT_EQ(melodic, 128);
  EXPECT_EQ(gmProgram("PIANO1"), 0);
  EXPECT_EQ(gmProgram("bdrum1"), -1);
  // Nothing is left before the digits, and an empty stem must not match a name.
  EXPECT_EQ(gmProgram("12"), -1);
}

}  // namespace
