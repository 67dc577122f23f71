// writeRol: the song model packed byte by byte, little-endian, into the ROL layout.
#include "rol/rol_writer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "pipeline/diagnostics.h"
#include "pipeline/duration_scale.h"
#include "host/console.h"
#include "host/files.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "rol/rol_reader.h"
#include "shell/config.h"

namespace {

constexpr size_t TRACK_NAME_BYTES = 15;
constexpr size_t EVENT_RECORD_BYTES = 6;
constexpr size_t INSTRUMENT_RECORD_BYTES = 14;
constexpr size_t INSTRUMENT_NAME_BYTES = 9;
constexpr size_t NOTE_RECORD_BYTES = 4;
constexpr size_t NOTES_PER_WRITE = 512;
constexpr size_t OUTPUT_NAME_MAX = SIGNATURE_BYTES - 1;  // the name and its NUL must fit the signature
constexpr size_t SIGNATURE_NAME_BYTES = 11;              // cleared for every file
constexpr int16_t DEFAULT_BEATS_PER_MEASURE = 4;
constexpr float DEFAULT_BASIC_TEMPO = 120.0f;

// Offsets of the header fields in the file.
constexpr size_t AT_MAJOR_VERSION = 0;
constexpr size_t AT_MINOR_VERSION = 2;
constexpr size_t AT_SIGNATURE = 4;
constexpr size_t AT_TICKS_PER_BEAT = 44;
constexpr size_t AT_BEATS_PER_MEASURE = 46;
constexpr size_t AT_EDIT_SCALE_Y = 48;
constexpr size_t AT_EDIT_SCALE_X = 50;
constexpr size_t AT_RESERVED_52 = 52;
constexpr size_t AT_VOICE_MODE = 53;
constexpr size_t AT_VOICE_LENGTHS = 54;
constexpr size_t AT_RESERVED_76 = 76;
constexpr size_t AT_RESERVED_144 = 144;
constexpr size_t AT_TEMPO_TRACK_NAME = 182;
constexpr size_t AT_BASIC_TEMPO = 197;

static_assert(AT_SIGNATURE + SIGNATURE_BYTES == AT_TICKS_PER_BEAT);
static_assert(AT_VOICE_MODE + 1 == AT_VOICE_LENGTHS);
static_assert(AT_VOICE_LENGTHS + 2 * VOICE_COUNT == AT_RESERVED_76);
static_assert(AT_RESERVED_76 + sizeof(RolHeader::reserved76) == AT_RESERVED_144);
static_assert(AT_RESERVED_144 + sizeof(RolHeader::reserved144) == AT_TEMPO_TRACK_NAME);
static_assert(sizeof(RolHeader::tempoTrackName) == TRACK_NAME_BYTES);
static_assert(AT_TEMPO_TRACK_NAME + TRACK_NAME_BYTES == AT_BASIC_TEMPO);
static_assert(AT_BASIC_TEMPO + 4 == ROL_HEADER_BYTES);
static_assert(sizeof(InstrumentEvent::name) == INSTRUMENT_NAME_BYTES);
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

void putU16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}
void putI16(uint8_t* at, int16_t value) { putU16(at, uint16_t(value)); }
void putF32(uint8_t* at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(bits >> (8 * i));
}

HostFile* output = nullptr;
RolModel* keptSong = nullptr;
bool* songKept = nullptr;

bool put(const void* data, size_t length) { return hostWrite(output, data, length) == length; }

bool putWord(int16_t value) {
  uint8_t bytes[2];
  putI16(bytes, value);
  return put(bytes, sizeof bytes);
}

// Counts are at most 32,767 (the lists refuse more), so the int16 of the layout holds them.
bool putCount(uint16_t count) { return putWord(int16_t(count)); }

bool putEvent(int16_t time, float value) {
  uint8_t record[EVENT_RECORD_BYTES];
  putI16(record, time);
  putF32(record + 2, value);
  return put(record, sizeof record);
}

// A tempo, volume or pitch list: its count, then a 6-byte record per node.
template <typename Node>
bool putEventList(const Node* node, uint16_t count) {
  if (!putCount(count)) return false;
  for (uint16_t i = 0; i < count; ++i, node = node->next)
    if (!putEvent(node->time, node->value)) return false;
  return true;
}

// The track-name template: the text, its NUL, and zero filler up to 15 bytes.
bool putTrackName(const char* format, int voice) {
  char field[TRACK_NAME_BYTES + 1] = {};
  std::snprintf(field, sizeof field, format, voice);
  return put(field, TRACK_NAME_BYTES);
}

// Shows a writer message at the cursor and passes it on; returns 0 for the caller's return.
int fail(const char* format, int voice = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, voice);
  conWrite(text);
  notifyFailure(text);
  return 0;
}

bool holdsOnlyRest(const VoiceTrack& t) {
  // A total of 0 is written as an empty voice too: a reader that finds total ticks 0 reads no note
  // records, so any record written behind it would be taken for the next track.
  if (t.notes == t.noteEnd || t.baseTicks == 0) return true;
  return t.notes[0].noteNumber == 0 && t.notes[0].ticks == t.baseTicks;
}

// Readers stop at the record whose ticks reach the total: 0-tick records behind it cannot be read.
const NoteEvent* lastRecordEnd(const VoiceTrack& t) {
  const NoteEvent* end = t.noteEnd;
  while (end != t.notes && end[-1].ticks == 0) --end;
  return end;
}

void dropTrailingRest(VoiceTrack& t) {
  if (t.noteEnd - t.notes < 2 || t.noteEnd[-1].noteNumber != 0) return;
  --t.noteEnd;
  t.baseTicks = wrap16(t.baseTicks - t.noteEnd->ticks);
}

// The warning about a voice's total on its row: the screen's text and the listener's are one.
void warnVoiceTotal(int v, bool refused) {
  char text[64];
  std::snprintf(text, sizeof text, "Total ticks in voice %d is %d", v + 1, voiceTracks[v].baseTicks);
  conGotoXY(1, v + 1);
  conPrintf("Warning!! %s", text);
  if (refused)
    notifyFailure(text);
  else
    notifyVoiceWarning(v + 1, text);
}

// A voice whose time passed 32,767 ticks cannot be read back (its total, its event times or a
// measure wrapped): every voice that did is shown on its row and no file is written.
bool refuseOverflow() {
  bool refused = false;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    const VoiceTrack& t = voiceTracks[v];
    if (!t.timeOverflow && t.baseTicks >= 0) continue;
    warnVoiceTotal(v, true);
    refused = true;
  }
  return refused;
}

// The lists still empty get their default event before the file is opened, so that running out of
// memory can never leave a file behind; each failure shows the message of the step it belongs to.
int startEmptyLists() {
  if (tempoCount == 0 && !startTempoList()) return fail("Error writting tempo events");
  for (int v = 0; v < VOICE_COUNT; ++v) {
    VoiceTrack& t = voiceTracks[v];
    if (t.instrumentCount == 0 && !startInstrumentList(v, t.defaultInstrument))
      return fail("Error outputting voice %d instruments", v);
    if (t.volumeCount == 0 && !startVolumeList(v, DEFAULT_VOLUME))
      return fail("Error outputting voice %d volume", v);
    if (t.pitchCount == 0 && !startPitchList(v, DEFAULT_PITCH))
      return fail("Error outputting voice %d pitch", v);
  }
  return 1;
}

void completeSettings() {
  if (rolHeader.basicTempo == 0.0f) rolHeader.basicTempo = DEFAULT_BASIC_TEMPO;
  if (rolHeader.beatsPerMeasure == 0) rolHeader.beatsPerMeasure = DEFAULT_BEATS_PER_MEASURE;
  if (rolHeader.ticksPerBeat == 0) rolHeader.ticksPerBeat = durationScale[ROW_Q].ticks;
  if (rolHeader.voiceMode == 2) rolHeader.voiceMode = 1;
}

bool writeHeader() {
  for (int v = 0; v < VOICE_COUNT; ++v) {
    VoiceTrack& t = voiceTracks[v];
    dropTrailingRest(t);
    rolHeader.voiceLengths[v] = holdsOnlyRest(t) ? 0 : t.baseTicks;
  }
  const RolHeader& h = rolHeader;
  uint8_t bytes[ROL_HEADER_BYTES] = {};
  putI16(bytes + AT_MAJOR_VERSION, h.majorVersion);
  putI16(bytes + AT_MINOR_VERSION, h.minorVersion);
  std::memcpy(bytes + AT_SIGNATURE, h.signature, SIGNATURE_BYTES);
  putI16(bytes + AT_TICKS_PER_BEAT, h.ticksPerBeat);
  putI16(bytes + AT_BEATS_PER_MEASURE, h.beatsPerMeasure);
  putI16(bytes + AT_EDIT_SCALE_Y, h.editScaleY);
  putI16(bytes + AT_EDIT_SCALE_X, h.editScaleX);
  bytes[AT_RESERVED_52] = h.reserved52;
  bytes[AT_VOICE_MODE] = h.voiceMode;
  for (int v = 0; v < VOICE_COUNT; ++v) putI16(bytes + AT_VOICE_LENGTHS + 2 * v, h.voiceLengths[v]);
  std::memcpy(bytes + AT_RESERVED_76, h.reserved76, sizeof h.reserved76);
  std::memcpy(bytes + AT_RESERVED_144, h.reserved144, sizeof h.reserved144);
  std::memcpy(bytes + AT_TEMPO_TRACK_NAME, h.tempoTrackName, TRACK_NAME_BYTES);
  putF32(bytes + AT_BASIC_TEMPO, h.basicTempo);
  return put(bytes, sizeof bytes);
}

bool writeTempoTrack() { return putEventList(tempoHead, tempoCount); }

bool writeNotes(const NoteEvent* from, const NoteEvent* end) {
  uint8_t records[NOTES_PER_WRITE * NOTE_RECORD_BYTES];
  while (from != end) {
    size_t n = size_t(end - from) < NOTES_PER_WRITE ? size_t(end - from) : NOTES_PER_WRITE;
    for (size_t i = 0; i < n; ++i) {
      putU16(records + NOTE_RECORD_BYTES * i, from[i].noteNumber);
      putI16(records + NOTE_RECORD_BYTES * i + 2, from[i].ticks);
    }
    from += n;
    if (!put(records, NOTE_RECORD_BYTES * n)) return false;
  }
  return true;
}

bool writeNoteTrack(int v) {
  const VoiceTrack& t = voiceTracks[v];
  if (t.baseTicks <= 0) warnVoiceTotal(v, false);
  if (!putTrackName("Voice %2d", v)) return false;
  if (holdsOnlyRest(t)) {
    if (!putWord(0)) return false;
  } else if (!putWord(t.baseTicks) || !writeNotes(t.notes, lastRecordEnd(t))) {
    return false;
  }
  return putTrackName("Instrument %2d", v);
}

bool writeInstrumentTrack(int v) {
  const VoiceTrack& t = voiceTracks[v];
  if (!putCount(t.instrumentCount)) return false;
  const InstrumentEvent* node = t.instrumentHead;
  for (uint16_t i = 0; i < t.instrumentCount; ++i, node = node->next) {
    uint8_t record[INSTRUMENT_RECORD_BYTES] = {};
    putI16(record, node->time);
    std::memcpy(record + 2, node->name, strnlen(node->name, INSTRUMENT_NAME_BYTES - 1));
    if (!put(record, sizeof record)) return false;
  }
  return putTrackName("Volume %d", v);
}

bool writeVolumeTrack(int v) {
  const VoiceTrack& t = voiceTracks[v];
  return putEventList(t.volumeHead, t.volumeCount) && putTrackName("Pitch %d", v);
}

bool writePitchTrack(int v) {
  const VoiceTrack& t = voiceTracks[v];
  return putEventList(t.pitchHead, t.pitchCount);
}

template <typename Node>
bool keepValues(RolList<RolValueEvent>& list, const Node* node, uint16_t count) {
  if (!sizeRolList(list, count)) return false;
  for (uint16_t i = 0; i < count; ++i, node = node->next) list.items[i] = RolValueEvent{node->time, node->value};
  return true;
}

bool keepVoice(RolVoice& voice, const VoiceTrack& t, int16_t total) {
  voice.totalTicks = total;
  sizeRolList(voice.notes, 0);
  if (total != 0) {
    const NoteEvent* end = lastRecordEnd(t);
    size_t records = size_t(end - t.notes);
    if (records > std::numeric_limits<uint16_t>::max() || !sizeRolList(voice.notes, uint16_t(records)))
      return false;
    // Both are a 16-bit note number and 16-bit ticks: the records copy as they stand (a note number
    // is at most 127, so it reads the same signed).
    static_assert(sizeof(RolNote) == sizeof(NoteEvent) && offsetof(RolNote, ticks) == offsetof(NoteEvent, ticks));
    std::memcpy(static_cast<void*>(voice.notes.items.get()), t.notes, records * sizeof(RolNote));
  }
  if (!sizeRolList(voice.instruments, t.instrumentCount)) return false;
  const InstrumentEvent* node = t.instrumentHead;
  for (uint16_t i = 0; i < t.instrumentCount; ++i, node = node->next) {
    RolInstrumentEvent& e = voice.instruments.items[i];
    e.time = node->time;
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, node->name, strnlen(node->name, INSTRUMENT_NAME_BYTES - 1));
  }
  return keepValues(voice.volumes, t.volumeHead, t.volumeCount) &&
         keepValues(voice.pitches, t.pitchHead, t.pitchCount);
}

// The written song in the reader's model: the header's fields as written, the voices a reader reads
// (9 in melodic mode), each with the total and the note records the file holds.
bool keepSong(RolModel& song) {
  const RolHeader& h = rolHeader;
  std::memcpy(song.signature, h.signature, sizeof song.signature);
  song.signature[sizeof song.signature - 1] = 0;
  song.ticksPerBeat = uint16_t(h.ticksPerBeat);
  song.beatsPerMeasure = h.beatsPerMeasure;
  song.percussive = h.voiceMode == 0;
  song.basicTempo = h.basicTempo;
  song.voiceCount = song.percussive ? ROL_VOICE_COUNT : ROL_MELODIC_VOICES;
  song.totalTicks = 0;
  if (!keepValues(song.tempos, tempoHead, tempoCount)) return false;
  for (int v = 0; v < song.voiceCount; ++v) {
    if (!keepVoice(song.voices[v], voiceTracks[v], h.voiceLengths[v])) return false;
    if (h.voiceLengths[v] > song.totalTicks) song.totalTicks = h.voiceLengths[v];
  }
  return true;
}

// The source name up to its first '.', and ".ROL"; 0 when that does not fit the signature.
int formOutputName(char* name) {
  size_t stem = strnlen(config.sourceName, sizeof config.sourceName);
  if (const void* dot = std::memchr(config.sourceName, '.', stem))
    stem = size_t(static_cast<const char*>(dot) - config.sourceName);
  if (stem + 4 > OUTPUT_NAME_MAX) return 0;
  std::memcpy(name, config.sourceName, stem);
  std::memcpy(name + stem, ".ROL", 5);
  return 1;
}

int writeFile() {
  if (!writeHeader()) return fail("Error writting AdLib header record");
  if (!writeTempoTrack()) return fail("Error writting tempo events");
  for (int v = 0; v < VOICE_COUNT; ++v) {
    if (!writeNoteTrack(v)) return fail("Error outputting voice %d notes", v);
    if (!writeInstrumentTrack(v)) return fail("Error outputting voice %d instruments", v);
    if (!writeVolumeTrack(v)) return fail("Error outputting voice %d volume", v);
    if (!writePitchTrack(v)) return fail("Error outputting voice %d pitch", v);
  }
  return 1;
}

}  // namespace

int rolOutputPath(char* path, size_t size) {
  char name[SIGNATURE_BYTES];
  if (!formOutputName(name)) return 0;
  joinPath(config.outputDir, name, path, size);
  return 1;
}

int writeRol(HostFile** file) {
  *file = nullptr;
  if (songKept) *songKept = false;
  if (refuseOverflow()) return 0;
  if (voiceTracks[0].baseTicks == 0) return fail("No notes to output");

  std::memset(rolHeader.signature, 0, SIGNATURE_NAME_BYTES);
  char name[SIGNATURE_BYTES];
  if (!formOutputName(name)) {
    conGotoXY(1, 20);
    return fail("Output file name too long");
  }
  std::memcpy(rolHeader.signature, name, std::strlen(name) + 1);
  char path[2 * CONFIG_FIELD_BYTES];
  joinPath(config.outputDir, name, path, sizeof path);

  conGotoXY(1, 20);
  if (!startEmptyLists()) return 0;
  *file = hostOpen(path, FILE_WRITE_BINARY);
  if (!*file) return fail("Cannot open output file");
  completeSettings();
  output = *file;
  int written = writeFile();
  output = nullptr;
  if (songKept) *songKept = written && keepSong(*keptSong);
  return written;
}

void keepWrittenSong(RolModel* song, bool* kept) {
  keptSong = song;
  songKept = song ? kept : nullptr;
  if (songKept) *songKept = false;
}
