// The song model: the set-at-time rule with its clamps, note buffers, time overflow, allocation.
#include "notation/voice_tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/loader.h"
#include "pipeline/song_state.h"
#include "pipeline/source_buffer.h"
#include "host/memory.h"
#include "host/script_backend.h"

namespace {

// Checks the song model's event lists and note buffers through the real allocator, with allocation
// failures injected where needed. SetUp builds the state a build has just before interpreting: a
// one-byte source loaded, the 11 note buffers allocated, the song state reset. The tests then
// change the global voiceTracks and tempo list and read them back. TearDown disarms the injection,
// frees the lists and buffers and compares the live allocation count with the one taken before
// SetUp allocated, so a leaked node fails the test that leaked it.
class VoiceTracksTest : public ::testing::Test {
protected:
  long liveBefore = 0;
  void SetUp() override {
    scriptBackendInstall();
    liveBefore = hostLiveAllocations();
    // The SourceBuffer belongs to the fixture because freeVoiceBuffers releases it along with the
    // note buffers. It is the 1 in the expected count liveBefore + 1 + VOICE_COUNT.
    ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>("Q"), 1), LOAD_DONE);
    ASSERT_EQ(allocateVoiceBuffers(), 0);
    resetSongState();
  }
  void TearDown() override {
    hostFailAllocationAt(0);
    freeEventLists();
    freeVoiceBuffers();
    EXPECT_EQ(hostLiveAllocations(), liveBefore);
  }
};

using Events = std::vector<std::pair<int, float>>;

template <typename Node>
Events listOf(const Node* node, uint16_t count) {
  Events events;
  // The walk is bounded by the stored count, not by a null next. An empty list therefore never
  // reads node, and a count larger than the chain would run off its end.
  for (uint16_t i = 0; i < count; ++i, node = node->next) events.emplace_back(node->time, node->value);
  return events;
}
Events volumes() { return listOf(voiceTracks[2].volumeHead, voiceTracks[2].volumeCount); }
Events pitches() { return listOf(voiceTracks[2].pitchHead, voiceTracks[2].pitchCount); }
Events tempos() { return listOf(tempoHead, tempoCount); }

TEST_F(VoiceTracksTest, SetAtTime) {
  struct Step {
    // A plain function pointer is enough because the lambdas below capture nothing; they fix the
    // voice at 2, the one that volumes() and pitches() read.
    int (*set)(float, int16_t);
    float value;
    int16_t time;
  };
  auto volume = [](float v, int16_t t) { return setVolumeAt(2, v, t); };
  auto pitch = [](float v, int16_t t) { return setPitchAt(2, v, t); };
  auto tempo = [](float v, int16_t t) { return setTempoAt(v, t); };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Events (*list)();
    Events want;
  };
  // A first event later than 0 gets a default node in front of it, so volume 0.5 at 96 gives two
  // nodes, 0.75 at 0 and 0.5 at 96. The time is compared with the tail alone: 48 after 96 is
  // neither sorted in nor merged but becomes the third node. NaN ends at the lower bound of its
  // range, 0 for volume and 0.01 for tempo.
  const Case cases[] = {
      {"volume at 0", {{volume, 0.5f, 0}}, volumes, {{0, 0.5f}}},
      {"volume later", {{volume, 0.5f, 96}}, volumes, {{0, 0.75f}, {96, 0.5f}}},
      {"same time replaces", {{volume, 0.5f, 96}, {volume, 0.25f, 96}}, volumes, {{0, 0.75f}, {96, 0.25f}}},
      {"earlier time appends", {{volume, 0.5f, 96}, {volume, 0.25f, 48}}, volumes,
       {{0, 0.75f}, {96, 0.5f}, {48, 0.25f}}},
      {"volume above 1", {{volume, 1.5f, 0}}, volumes, {{0, 1.0f}}},
      {"negative volume", {{volume, -0.5f, 0}}, volumes, {{0, 0.0f}}},
      {"volume NaN", {{volume, std::nanf(""), 0}}, volumes, {{0, 0.0f}}},
      {"pitch later", {{pitch, 1.5f, 192}}, pitches, {{0, 1.0f}, {192, 1.5f}}},
      {"pitch above 2", {{pitch, 3.0f, 0}}, pitches, {{0, 2.0f}}},
      {"negative pitch", {{pitch, -1.0f, 0}}, pitches, {{0, 0.0f}}},
      {"tempo above 10", {{tempo, 20.0f, 0}}, tempos, {{0, 10.0f}}},
      {"tempo below 0.01", {{tempo, 0.001f, 384}}, tempos, {{0, 1.0f}, {384, 0.01f}}},
      {"tempo NaN", {{tempo, std::nanf(""), 0}}, tempos, {{0, 0.01f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the lists between cases; otherwise the nodes of one case would stand in front of the
    // next one's. The last case is not cleared, and the check after the loop reads its tempo node.
    freeEventLists();
    for (const Step& s : c.steps) EXPECT_EQ(s.set(s.value, s.time), 1);
    EXPECT_EQ(c.list(), c.want);
  }
  // The float stored for tempos below the bound is the one nearest to 0.01.
  float stored = tempoTail->value;
  // Needs a tempo clamped to 0.01 as the last case of the table. The distances are taken in double
  // because 0.01 has no exact float; neither the next float above nor the one below may lie
  // closer.
  EXPECT_LE(std::fabs(double(stored) - 0.01), std::fabs(double(std::nextafter(stored, 1.0f)) - 0.01));
  EXPECT_LE(std::fabs(double(stored) - 0.01), std::fabs(double(std::nextafter(stored, 0.0f)) - 0.01));
}

TEST_F(VoiceTracksTest, InstrumentStartsFromTheVoiceDefault) {
  ASSERT_EQ(setInstrumentAt(8, "tom1", 48), 1);
  // Changing the field directly shows that the node at time 0 takes its name from the voice at the
  // moment the list starts.
  std::strcpy(voiceTracks[9].defaultInstrument, "cymbal1");
  // Eight letters and the NUL fill name[9] exactly, the longest name a node can hold.
  ASSERT_EQ(setInstrumentAt(9, "ABCDEFGH", 5), 1);
  const VoiceTrack& t = voiceTracks[8];
  ASSERT_EQ(t.instrumentCount, 2);
  EXPECT_EQ(t.instrumentHead->time, 0);
  EXPECT_STREQ(t.instrumentHead->name, "piano1");
  EXPECT_EQ(t.instrumentTail->time, 48);
  EXPECT_STREQ(t.instrumentTail->name, "tom1");
  EXPECT_STREQ(voiceTracks[9].instrumentHead->name, "cymbal1");
  EXPECT_STREQ(voiceTracks[9].instrumentTail->name, "ABCDEFGH");
}

TEST_F(VoiceTracksTest, ExhaustedMemoryLeavesTheListAsItWas) {
  // Makes the next allocation fail, once: the same call repeated below succeeds without disarming
  // anything.
  hostFailAllocationAt(1);
  EXPECT_EQ(setVolumeAt(2, 0.5f, 10), 0);  // the default event cannot be had
  EXPECT_EQ(volumes(), Events{});
  ASSERT_EQ(setVolumeAt(2, 0.5f, 10), 1);
  hostFailAllocationAt(1);
  EXPECT_EQ(setVolumeAt(2, 0.25f, 20), 0);
  EXPECT_EQ(volumes(), (Events{{0, 0.75f}, {10, 0.5f}}));
  EXPECT_EQ(setVolumeAt(2, 0.25f, 10), 1);  // a replacement needs no memory
  hostFailAllocationAt(1);
  // A failed start must leave the count at 0, since the count tells readers of the list how many
  // nodes they may follow.
  EXPECT_EQ(startTempoList(), 0);
  EXPECT_EQ(tempoCount, 0);
}

TEST_F(VoiceTracksTest, ListsStopAtTheLargestCountTheFileHolds) {
  // Times alternate 0, 1, 0, 1, so no call meets its own time at the tail and each one appends.
  // The first is at time 0 and needs no default node, so 32,767 calls make exactly 32,767 nodes,
  // the last (i = 32766) at time 0.
  for (int i = 0; i < MAX_LIST_EVENTS; ++i) ASSERT_EQ(setPitchAt(2, 1.5f, int16_t(i % 2)), 1);
  EXPECT_EQ(voiceTracks[2].pitchCount, MAX_LIST_EVENTS);
  EXPECT_EQ(setPitchAt(2, 1.5f, 7), 0);
  EXPECT_EQ(setPitchAt(2, 0.5f, 0), 1);  // the last node is at time 0: replaced
  EXPECT_EQ(voiceTracks[2].pitchCount, MAX_LIST_EVENTS);
}

TEST_F(VoiceTracksTest, RestsJoinAndMeasureTicksAdd) {
  EXPECT_EQ(longestMeasure(), 0);
  appendRest(3, 4);
  appendRest(3, 2);
  appendNote(3, 60, 8);
  appendRest(3, 1);
  const VoiceTrack& t = voiceTracks[3];
  // The rests of 4 and 2 join into one event of 6. The last rest follows a note, so it stands
  // alone: three events, and 6 + 8 + 1 = 15 ticks in the measure.
  ASSERT_EQ(t.noteEnd - t.notes, 3);
  EXPECT_EQ(t.notes[0].noteNumber, 0);
  EXPECT_EQ(t.notes[0].ticks, 6);
  EXPECT_EQ(t.notes[2].ticks, 1);
  EXPECT_EQ(t.measureTicks, 15);
  EXPECT_EQ(longestMeasure(), 15);
}

TEST_F(VoiceTracksTest, NoteBufferGrowsToItsLimit) {
  for (long i = 0; i < MAX_VOICE_EVENTS; ++i) {
    // An event takes 4 bytes, so 10240 / 4 = 2560 events fill the first block and the append at i
    // = 2560 is the first that must grow it. The refused note is not counted; the same i is
    // appended again below.
    if (i == NOTE_BUFFER_BYTES / 4) {
      hostFailAllocationAt(1);  // the first growth fails and keeps what the voice holds
      ASSERT_EQ(appendNote(1, 60, 0), 0);
      ASSERT_EQ(voiceTracks[1].noteEnd - voiceTracks[1].notes, i);
    }
    ASSERT_EQ(appendNote(1, uint16_t(i % 128), 0), 1) << i;
  }
  EXPECT_EQ(appendNote(1, 60, 0), 0);
  // The last event is note 65535 % 128 = 127, not a rest, so this rest cannot be joined and needs
  // a slot of its own, which a full buffer refuses.
  EXPECT_EQ(appendRest(1, 1), 0);
  const VoiceTrack& t = voiceTracks[1];
  ASSERT_EQ(t.noteEnd - t.notes, MAX_VOICE_EVENTS);
  EXPECT_EQ(t.notes[MAX_VOICE_EVENTS - 1].noteNumber, (MAX_VOICE_EVENTS - 1) % 128);
}

TEST_F(VoiceTracksTest, TimePastTheInt16RangeIsNoted) {
  struct Case {
    const char* what;
    std::function<void()> steps;
    bool overflow;
  };
  // The first case stops exactly on the bound: 32000 + 767 = 32767, and a bar line may bring
  // baseTicks to 32767 as well. One tick more, 32000 + 768, sets the flag whether it comes from a
  // note, a joined rest or a tie. After a bar line the base counts too: 30000 + 3000 = 33000.
  const Case cases[] = {
      {"up to 32767", [] { appendNote(0, 60, 32000); appendRest(0, 767); advanceBaseTicks(0, 32767); }, false},
      {"a note past it", [] { appendNote(0, 60, 32000); appendNote(0, 60, 768); }, true},
      {"a rest joined past it", [] { appendRest(0, 32000); appendRest(0, 768); }, true},
      {"a tie past it", [] { appendNote(0, 60, 32000); extendLastEvent(0, 768); }, true},
      {"bar lines past it", [] { advanceBaseTicks(0, 30000); advanceBaseTicks(0, 3000); }, true},
      {"after a bar line", [] { advanceBaseTicks(0, 30000); appendNote(0, 60, 3000); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Repeats the fixture's setup so that voice 0 starts at time 0 with its flag down. The source
    // has to be loaded again because freeVoiceBuffers released it.
    freeVoiceBuffers();
    ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>("Q"), 1), LOAD_DONE);
    ASSERT_EQ(allocateVoiceBuffers(), 0);
    resetSongState();
    c.steps();
    EXPECT_EQ(voiceTracks[0].timeOverflow, c.overflow);
    // The flag belongs to one voice; an overflow in voice 0 must not mark its neighbour.
    EXPECT_FALSE(voiceTracks[1].timeOverflow);
  }
}

TEST_F(VoiceTracksTest, FreeAfterAllocationFailedAtVoiceFive) {
  freeVoiceBuffers();
  ASSERT_EQ(loadSourceFromMemory(reinterpret_cast<const uint8_t*>("Q"), 1), LOAD_DONE);
  // Armed after the source is loaded, so counting starts at voice 0's buffer and the sixth
  // allocation is voice 5's. Voices 0 to 4 keep their buffers, and the others must hold null.
  hostFailAllocationAt(6);
  EXPECT_EQ(allocateVoiceBuffers(), -1);
  for (int v = 0; v < VOICE_COUNT; ++v) EXPECT_EQ(voiceTracks[v].notes != nullptr, v < 5) << v;
  EXPECT_EQ(hostLiveAllocations(), liveBefore + 6);  // five buffers and the SourceBuffer
  freeVoiceBuffers();
  EXPECT_EQ(hostLiveAllocations(), liveBefore);
  EXPECT_EQ(sourceText, nullptr);
  freeVoiceBuffers();  // a second call releases nothing twice
}

TEST_F(VoiceTracksTest, FreeingAfterAnEmptyTempoListReleasesNothingTwice) {
  // On an empty list this makes two nodes, the default at 0 and the event at 8.
  ASSERT_EQ(setTempoAt(2.0f, 8), 1);
  freeEventLists();
  resetSongState();  // the next build: the tempo list is emptied by its count
  freeEventLists();
  EXPECT_EQ(tempoCount, 0);
  // What is left is the SourceBuffer and the 11 note buffers, with no tempo node among them.
  EXPECT_EQ(hostLiveAllocations(), liveBefore + 1 + VOICE_COUNT);
}

}  // namespace
