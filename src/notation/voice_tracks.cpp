// Note buffers and event lists: appending, padding, the set-at-time rule, allocation and release.
#include "notation/voice_tracks.h"

#include <cstring>

#include "pipeline/source_buffer.h"
#include "host/memory.h"

VoiceTrack voiceTracks[VOICE_COUNT];
TempoEvent* tempoHead = nullptr;
TempoEvent* tempoTail = nullptr;
// A count of 0 marks a list as empty; head and tail are followed only when the count is not 0. The
// lists of the voices keep the same rule.
uint16_t tempoCount = 0;

const char* const MELODIC_DEFAULT_INSTRUMENTS[VOICE_COUNT] = {
    "piano1", "piano1", "piano1", "piano1", "piano1", "piano1",
    "piano1", "piano1", "piano1", "piano1", "piano1"};
const char* const PERCUSSIVE_DEFAULT_INSTRUMENTS[VOICE_COUNT] = {
    "piano1", "piano1", "piano1", "piano1", "piano1", "piano1",
    "bdrum1", "snare1", "tom1",   "cymbal1", "hihat1"};

namespace {

// Whole events that fit into the first buffer. The spare events are allocated on top and are not
// part of the capacity.
constexpr long FIRST_CAPACITY = NOTE_BUFFER_BYTES / long(sizeof(NoteEvent));
constexpr float NEAREST_TO_0_01 = 0.01f;

// Written so that a NaN, which compares false both ways, ends on the lower bound.
float clamp(float value, float low, float high) {
  if (value > high) return high;
  if (!(value >= low)) return low;
  return value;
}

// The target needs nine bytes. strncpy writes no NUL when the name has eight characters or more,
// so the ninth byte is set by hand; longer names are cut.
void copyName(char* to, const char* name) {
  std::strncpy(to, name, 8);
  to[8] = 0;
}

// Doubles the capacity up to MAX_VOICE_EVENTS. On failure the track's fields stay as they were.
bool growNotes(VoiceTrack& track) {
  // The fill level is saved as a number because the block may move, after which noteEnd and
  // noteLimit must be rebuilt from the new address.
  long used = track.noteEnd - track.notes;
  if (track.noteCapacity >= MAX_VOICE_EVENTS) return false;
  long capacity = track.noteCapacity * 2;
  if (capacity > MAX_VOICE_EVENTS) capacity = MAX_VOICE_EVENTS;
  void* grown = hostRealloc(track.notes, size_t(capacity + SPARE_NOTE_EVENTS) * sizeof(NoteEvent));
  if (!grown) return false;
  track.notes = static_cast<NoteEvent*>(grown);
  track.noteEnd = track.notes + used;
  track.noteCapacity = capacity;
  track.noteLimit = track.notes + capacity;
  return true;
}


// One list operation for all four node kinds: they differ only in how the value is stored.
template <typename Node, typename Value, typename Store>
int setAt(Node*& head, Node*& tail, uint16_t& count, Value value, Value fallback, int16_t time,
          Store store) {
  // A list must begin at time 0. If the first change comes later, the fallback is stored at 0 and
  // the change is appended below: a volume of 0.5 at 136 gives 0.75 at 0 and 0.5 at 136. If the
  // second allocation fails, the fallback event remains.
  if (count == 0 && time != 0) {
    Node* first = static_cast<Node*>(hostAlloc(sizeof(Node)));
    if (!first) return 0;
    *first = Node{};
    store(*first, fallback);
    head = tail = first;
    count = 1;
  }
  if (count == 0) {
    Node* first = static_cast<Node*>(hostAlloc(sizeof(Node)));
    if (!first) return 0;
    *first = Node{};
    store(*first, value);
    head = tail = first;
    count = 1;
    return 1;
  }
  // A second change at the same time replaces the first, so =2 =3 leaves only 3. Only the tail is
  // compared: events are kept in the order of the calls and are not sorted by time.
  if (tail->time == time) {
    store(*tail, value);
    return 1;
  }
  // Tested after the replacement above, so a full list still accepts a new value for its last
  // event.
  if (count >= MAX_LIST_EVENTS) return 0;
  Node* node = static_cast<Node*>(hostAlloc(sizeof(Node)));
  if (!node) return 0;
  *node = Node{};
  node->time = time;
  store(*node, value);
  tail->next = node;
  tail = node;
  ++count;
  return 1;
}

// Starts a list with one event at time 0. The old head is overwritten without being freed, so the
// list must be empty beforehand.
template <typename Node>
int startList(Node*& head, Node*& tail, uint16_t& count, float value) {
  Node* node = static_cast<Node*>(hostAlloc(sizeof(Node)));
  if (!node) return 0;
  *node = Node{};
  node->value = value;
  head = tail = node;
  count = 1;
  return 1;
}

template <typename Node>
void freeList(Node*& head, Node*& tail, uint16_t& count) {
  Node* node = count ? head : nullptr;
  while (node) {
    // The link has to be read before the node is freed.
    Node* next = node->next;
    hostFree(node);
    node = next;
  }
  head = tail = nullptr;
  count = 0;
}

void storeFloat(auto& node, float v) { node.value = v; }

}  // namespace

// Grows the buffer first and then appends; gives 0 without appending when the buffer cannot grow.
int appendAfterGrowing(VoiceTrack& track, uint16_t note, int16_t ticks) {
  return growNotes(track) && appendNote(track, note, ticks);
}

void advanceBaseTicks(int voice, int16_t ticks) {
  VoiceTrack& track = voiceTracks[voice];
  // The check needs the sum before it is wrapped: 32000 + 1000 arrives here as 33000, which an
  // int16_t can no longer hold.
  flagTimeOverflow(track, track.baseTicks + ticks);
  track.baseTicks = wrap16(track.baseTicks + ticks);
}

// Ticks up to the last bar plus those since then, for example 96 + 40 = 136.
int16_t voiceTime(int voice) {
  return wrap16(voiceTracks[voice].baseTicks + voiceTracks[voice].measureTicks);
}

int16_t longestMeasure() {
  int16_t longest = 0;
  for (const VoiceTrack& track : voiceTracks)
    if (track.measureTicks > longest) longest = track.measureTicks;
  return longest;
}

// The fallback is the default in force at the time of the call, so an earlier change of mode shows
// up in a list that starts late. The cast gives both values one type, as the template needs.
int setInstrumentAt(int voice, const char* name, int16_t time) {
  VoiceTrack& t = voiceTracks[voice];
  return setAt(t.instrumentHead, t.instrumentTail, t.instrumentCount, name,
               static_cast<const char*>(t.defaultInstrument), time,
               [](InstrumentEvent& node, const char* n) { copyName(node.name, n); });
}

int setVolumeAt(int voice, float volume, int16_t time) {
  VoiceTrack& t = voiceTracks[voice];
  return setAt(t.volumeHead, t.volumeTail, t.volumeCount, clamp(volume, 0.0f, 1.0f),
               DEFAULT_VOLUME, time, [](VolumeEvent& n, float v) { storeFloat(n, v); });
}

int setPitchAt(int voice, float pitch, int16_t time) {
  VoiceTrack& t = voiceTracks[voice];
  return setAt(t.pitchHead, t.pitchTail, t.pitchCount, clamp(pitch, 0.0f, 2.0f), DEFAULT_PITCH,
               time, [](PitchEvent& n, float v) { storeFloat(n, v); });
}

int setTempoAt(float multiplier, int16_t time) {
  // Values are limited before they are stored, so 0.001 becomes 0.01 and 96 becomes 10. A NaN
  // fails the first comparison and gets the lower bound from clamp.
  float value = multiplier < 0.01 ? NEAREST_TO_0_01 : clamp(multiplier, NEAREST_TO_0_01, 10.0f);
  return setAt(tempoHead, tempoTail, tempoCount, value, DEFAULT_TEMPO, time,
               [](TempoEvent& n, float v) { storeFloat(n, v); });
}

// An empty list answers with the same default that setAt would store, so a relative change starts
// from it: 0.75 + 0.1 = 0.85.
float lastVolume(int voice) {
  const VoiceTrack& t = voiceTracks[voice];
  return t.volumeCount ? t.volumeTail->value : DEFAULT_VOLUME;
}

float lastPitch(int voice) {
  const VoiceTrack& t = voiceTracks[voice];
  return t.pitchCount ? t.pitchTail->value : DEFAULT_PITCH;
}

float lastTempo() { return tempoCount ? tempoTail->value : DEFAULT_TEMPO; }

int startInstrumentList(int voice, const char* name) {
  VoiceTrack& t = voiceTracks[voice];
  InstrumentEvent* node = static_cast<InstrumentEvent*>(hostAlloc(sizeof(InstrumentEvent)));
  if (!node) return 0;
  *node = InstrumentEvent{};
  copyName(node->name, name);
  t.instrumentHead = t.instrumentTail = node;
  t.instrumentCount = 1;
  return 1;
}

int startVolumeList(int voice, float value) {
  VoiceTrack& t = voiceTracks[voice];
  return startList(t.volumeHead, t.volumeTail, t.volumeCount, value);
}

int startPitchList(int voice, float value) {
  VoiceTrack& t = voiceTracks[voice];
  return startList(t.pitchHead, t.pitchTail, t.pitchCount, value);
}

int startTempoList() { return startList(tempoHead, tempoTail, tempoCount, DEFAULT_TEMPO); }

int allocateVoiceBuffers() {
  for (VoiceTrack& track : voiceTracks) {
    track.notes =
        static_cast<NoteEvent*>(hostAlloc(NOTE_BUFFER_BYTES + SPARE_NOTE_EVENTS * sizeof(NoteEvent)));
    track.noteEnd = track.notes;
    track.noteCapacity = track.notes ? FIRST_CAPACITY : 0;
    track.noteLimit = track.notes + track.noteCapacity;
    track.timeOverflow = false;
    // Stops at the first failure. Buffers of earlier voices stay allocated until freeVoiceBuffers,
    // and later voices have not been touched.
    if (!track.notes) return -1;
  }
  return 0;
}

void freeVoiceBuffers() {
  for (VoiceTrack& track : voiceTracks) {
    hostFree(track.notes);
    track.notes = track.noteEnd = track.noteLimit = nullptr;
    track.noteCapacity = 0;
  }
  hostFree(sourceText);
  sourceText = nullptr;
}

// Forgets the lists without freeing any node, so nodes still in use must go through freeEventLists
// first. The tempo list is left alone.
void resetEventLists() {
  for (VoiceTrack& t : voiceTracks) {
    t.instrumentCount = t.volumeCount = t.pitchCount = 0;
    t.instrumentHead = t.instrumentTail = nullptr;
    t.volumeHead = t.volumeTail = nullptr;
    t.pitchHead = t.pitchTail = nullptr;
  }
}

// Each list is empty afterwards, with its count at 0, so a repeated call finds nothing to free.
void freeEventLists() {
  freeList(tempoHead, tempoTail, tempoCount);
  for (VoiceTrack& t : voiceTracks) {
    freeList(t.pitchHead, t.pitchTail, t.pitchCount);
    freeList(t.instrumentHead, t.instrumentTail, t.instrumentCount);
    freeList(t.volumeHead, t.volumeTail, t.volumeCount);
  }
}
