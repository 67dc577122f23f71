// The song model: 11 voice tracks with their note buffers, and the time-stamped event lists.
#pragma once

#include <cstdint>

constexpr int VOICE_COUNT = 11;
constexpr int NOTE_BUFFER_BYTES = 10240;       // the first block of every voice (2560 events)
constexpr long MAX_VOICE_EVENTS = 65536;       // a voice's buffer grows up to this many events
constexpr long SPARE_NOTE_EVENTS = 1;          // behind every buffer's limit: room for a note's silence,
                                               // stored whether the note has one or not
constexpr int MAX_VOICE_TICKS = 32767;         // the latest time a ROL reader can read in a voice
constexpr uint16_t MAX_LIST_EVENTS = 32767;    // nodes in one event list: its count is an int16 in the file
constexpr float DEFAULT_VOLUME = 0.75f;
constexpr float DEFAULT_PITCH = 1.0f;
constexpr float DEFAULT_TEMPO = 1.0f;

inline int16_t wrap16(int v) { return static_cast<int16_t>(v); }

/// A note or rest as the ROL file holds it.
struct NoteEvent {
  uint16_t noteNumber;  // 0 is a rest
  int16_t ticks;
};
static_assert(sizeof(NoteEvent) == 4);

struct InstrumentEvent {
  int16_t time;
  char name[9];  // up to 8 characters and a NUL
  InstrumentEvent* next;
};
struct VolumeEvent {
  int16_t time;
  float value;  // 0 .. 1
  VolumeEvent* next;
};
struct PitchEvent {
  int16_t time;
  float value;  // 0 .. 2
  PitchEvent* next;
};
struct TempoEvent {
  int16_t time;
  float value;  // 0.01 .. 10
  TempoEvent* next;
};

struct VoiceTrack {
  NoteEvent* notes;       // start of the note buffer (per build)
  NoteEvent* noteEnd;     // one past the last event written
  int16_t measureTicks;   // ticks since the last bar line
  int16_t baseTicks;      // the voice's time at the last bar line
  int16_t degreeShift;    // scale-degree offset set by ^
  InstrumentEvent* instrumentHead;
  InstrumentEvent* instrumentTail;
  uint16_t instrumentCount;
  VolumeEvent* volumeHead;
  VolumeEvent* volumeTail;
  uint16_t volumeCount;
  PitchEvent* pitchHead;
  PitchEvent* pitchTail;
  uint16_t pitchCount;
  char defaultInstrument[9];
  // Beyond the stored layout: the buffer's capacity in events and its end, and whether the voice's
  // time ever passed 32,767 ticks (a ROL reader cannot read such a voice).
  long noteCapacity;
  NoteEvent* noteLimit;  // notes + noteCapacity; SPARE_NOTE_EVENTS stand behind it
  bool timeOverflow;
};

extern VoiceTrack voiceTracks[VOICE_COUNT];
extern TempoEvent* tempoHead;
extern TempoEvent* tempoTail;
extern uint16_t tempoCount;

extern const char* const MELODIC_DEFAULT_INSTRUMENTS[VOICE_COUNT];
extern const char* const PERCUSSIVE_DEFAULT_INSTRUMENTS[VOICE_COUNT];

/// Appends to a full buffer after growing it; 0 when it cannot grow (nothing is appended then).
int appendAfterGrowing(VoiceTrack& track, uint16_t note, int16_t ticks);

// The appends are inline: the interpreter places several events per note it reads.
/// Sets timeOverflow when time (computed in int, before a 16-bit store wraps it) lies outside
/// 0 .. MAX_VOICE_TICKS. Without a branch: a voice that overflows is rare, but a check per event is not.
inline void flagTimeOverflow(VoiceTrack& track, int time) {
  track.timeOverflow |= unsigned(time) > unsigned(MAX_VOICE_TICKS);
}
/// The one rule for time passing in a voice: ticks added to its measureTicks (16-bit, wraps), a time
/// beyond MAX_VOICE_TICKS flagged.
inline void advanceMeasure(VoiceTrack& track, int16_t ticks) {
  const int measure = track.measureTicks + ticks;
  flagTimeOverflow(track, track.baseTicks + measure);
  track.measureTicks = wrap16(measure);
}
/// Appends (note, ticks) to the voice and advances its measure. Returns 1, or 0 when the buffer cannot
/// grow (65,536 events, or memory exhausted); nothing is appended then.
inline int appendNote(VoiceTrack& track, uint16_t note, int16_t ticks) {
  if (track.noteEnd == track.noteLimit) [[unlikely]]
    return appendAfterGrowing(track, note, ticks);
  *track.noteEnd++ = NoteEvent{note, ticks};
  advanceMeasure(track, ticks);
  return 1;
}
inline int appendNote(int voice, uint16_t note, int16_t ticks) {
  return appendNote(voiceTracks[voice], note, ticks);
}
/// Lengthens the voice's last event and its measureTicks by ticks (a tie). The voice must hold one.
inline void extendLastEvent(VoiceTrack& track, int16_t ticks) {
  NoteEvent& last = track.noteEnd[-1];
  if (last.ticks + ticks > MAX_VOICE_TICKS) track.timeOverflow = true;
  last.ticks = wrap16(last.ticks + ticks);
  advanceMeasure(track, ticks);
}
inline void extendLastEvent(int voice, int16_t ticks) { extendLastEvent(voiceTracks[voice], ticks); }
/// Lengthens a rest that ends the voice, or appends a new rest. Returns 1, or 0 as appendNote.
inline int appendRest(VoiceTrack& track, int16_t ticks) {
  if (track.noteEnd != track.notes && track.noteEnd[-1].noteNumber == 0) {
    extendLastEvent(track, ticks);
    return 1;
  }
  return appendNote(track, 0, ticks);
}
inline int appendRest(int voice, int16_t ticks) { return appendRest(voiceTracks[voice], ticks); }
/// Adds ticks to the voice's baseTicks (a bar line), noting a pass beyond 32,767.
void advanceBaseTicks(int voice, int16_t ticks);
/// The voice's current time: baseTicks + measureTicks (16-bit, wraps).
int16_t voiceTime(int voice);
/// The largest measureTicks of the 11 voices, 0 or more.
int16_t longestMeasure();

/// The set-at-time rule: clamp, start the list with its default when the time is not 0, replace the
/// last node at the same time or append. 1 on success, 0 when memory is exhausted or the list already
/// holds MAX_LIST_EVENTS nodes.
int setInstrumentAt(int voice, const char* name, int16_t time);
int setVolumeAt(int voice, float volume, int16_t time);
int setPitchAt(int voice, float pitch, int16_t time);
int setTempoAt(float multiplier, int16_t time);
/// The value in force at the end of each list (its tail, or the default when empty).
float lastVolume(int voice);
float lastPitch(int voice);
float lastTempo();

/// Start an empty list with one node at time 0. 1 on success, 0 when memory is exhausted.
int startInstrumentList(int voice, const char* name);
int startVolumeList(int voice, float value);
int startPitchList(int voice, float value);
int startTempoList();

/// Allocates the 11 note buffers: 0, or -1 when one cannot be had (the lower ones stay allocated).
int allocateVoiceBuffers();
/// Releases every note buffer there is and the SourceBuffer; safe after a partial allocation.
void freeVoiceBuffers();
/// Empties every voice's lists without releasing (their nodes were released before).
void resetEventLists();
/// Releases every node of the tempo list and of every voice's lists; all become empty.
void freeEventLists();
