// rolToMidi: the voices' notes and events merged in time order into MIDI tracks, packed by hand.
#include "midi/smf_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "rol/rol_reader.h"

namespace {

// Our bank's melodic instruments, in the order of the General MIDI programs.
const char* const GM_NAMES[128] = {
    "piano1",   "piano2",   "piano3",   "honkytnk", "epiano1",  "epiano2",  "harpsi1",  "clavi1",
    "celesta1", "glock1",   "musicbox", "vibes1",   "marimba1", "xylo1",    "tubebell", "dulcimer",
    "organ1",   "organ2",   "organ3",   "church1",  "reedorg1", "accord1",  "harmonca", "bandneon",
    "guitar1",  "guitar2",  "jazzgtr1", "cleangtr", "mutegtr1", "odrive1",  "distgtr1", "gtrharm1",
    "bass1",    "bass2",    "bass3",    "fretless", "slapbas1", "slapbas2", "synbass1", "synbass2",
    "violin1",  "viola1",   "cello1",   "contrab1", "tremstr1", "pizzic1",  "harp1",    "timpani1",
    "strings1", "strings2", "synstr1",  "synstr2",  "choir1",   "voice1",   "synvoice", "orchhit1",
    "trumpet1", "trombone", "tuba1",    "mutetrp1", "horn1",    "brass1",   "synbras1", "synbras2",
    "sopsax1",  "altosax1", "tenorsax", "barisax1", "oboe1",    "enghorn1", "bassoon1", "clarinet",
    "piccolo1", "flute1",   "recorder", "panflute", "bottle1",  "shakuha1", "whistle1", "ocarina1",
    "lead1",    "lead2",    "lead3",    "lead4",    "lead5",    "lead6",    "lead7",    "lead8",
    "pad1",     "pad2",     "pad3",     "pad4",     "pad5",     "pad6",     "pad7",     "pad8",
    "fx1",      "fx2",      "fx3",      "fx4",      "fx5",      "fx6",      "fx7",      "fx8",
    "sitar1",   "banjo1",   "shamisen", "koto1",    "kalimba1", "bagpipe1", "fiddle1",  "shanai1",
    "tinkle1",  "agogo1",   "steeldrm", "woodblk1", "taiko1",   "melotom1", "syndrum1", "revcymb1",
    "fretnois", "breath1",  "seashore", "bird1",    "phone1",   "helicopt", "applause", "gunshot1",
};

// Names of the AdLib instrument banks that ours spell differently, where the program is plain.
struct UsualName {
  const char* name;
  uint8_t program;  // 0 .. 127
};
const UsualName USUAL_NAMES[] = {
    {"accordn", 21},  {"bells", 14},    {"clar", 71},     {"clavecin", 6}, {"elecbass", 33},
    {"elecpian", 4},  {"elecgtr", 27},  {"frhorn", 60},   {"sax", 65},     {"tromb", 57},
    {"vibra", 11},    {"vibraph", 11},  {"vibraphn", 11}, {"contrab", 43}, {"harpsich", 6},
};

constexpr size_t HEADER_CHUNK_BYTES = 14;
constexpr size_t TRACK_HEADER_BYTES = 8;
constexpr size_t MAX_EVENT_BYTES = 4 + 6;  // a delta of up to 4 bytes and a tempo meta event
constexpr size_t TRACK_NAME_MAX = 24;
constexpr uint8_t DRUM_CHANNEL = 9;
constexpr int FIRST_DRUM_VOICE = 6;
constexpr uint16_t MID_BEND = 0x2000;
constexpr int MAX_TICK_BEAT = 60;  // ROL players run at most 60 ticks a beat
constexpr uint32_t MAX_TEMPO = 0xFFFFFF;
constexpr int WARNED_NAMES = 64;

// The number of leading events a ROL player reaches: it looks only at the next event, and only when
// its time is the current tick, so an event not later than the one before it (or before 0, or at or
// after the song's end) stops the list there.
template <typename Event>
uint16_t playable(const RolList<Event>& list, int16_t end) {
  int previous = -1;
  uint16_t n = 0;
  for (const Event& e : list) {
    if (e.time <= previous || e.time >= end) break;
    previous = e.time;
    ++n;
  }
  return n;
}

uint8_t volumeByte(float v) {  // as ROL players scale it: 127 times the volume
  if (!(v > 0)) return 0;
  return v >= 1 ? 127 : static_cast<uint8_t>(127.0f * v);
}

uint16_t bendValue(float p) {  // 8192 unbent; 8191 times the factor otherwise, as ROL players bend
  if (p == 1.0f || !std::isfinite(p)) return MID_BEND;
  if (p <= 0) return 0;
  float bend = 8191.0f * p;
  return bend >= 16383.0f ? uint16_t{16383} : static_cast<uint16_t>(bend);
}

uint32_t tempoMicroseconds(const RolModel& song, float multiplier) {
  int tickBeat = song.ticksPerBeat < MAX_TICK_BEAT ? song.ticksPerBeat : MAX_TICK_BEAT;
  double ticksPerMinute = double(tickBeat) * double(song.basicTempo) * double(multiplier);
  if (!(ticksPerMinute > 0)) return MAX_TEMPO;
  double us = 60e6 * double(song.ticksPerBeat) / ticksPerMinute;
  if (!(us < double(MAX_TEMPO))) return MAX_TEMPO;
  return us < 1 ? 1u : static_cast<uint32_t>(std::lround(us));
}

[[gnu::always_inline]] inline uint8_t* putDelta(uint8_t* p, uint32_t d) {
  if (d < 0x80) {
    *p = static_cast<uint8_t>(d);
    return p + 1;
  }
  if (d >= 1u << 21) *p++ = static_cast<uint8_t>(0x80 | (d >> 21));
  if (d >= 1u << 14) *p++ = static_cast<uint8_t>(0x80 | ((d >> 14) & 0x7F));
  p[0] = static_cast<uint8_t>(0x80 | ((d >> 7) & 0x7F));
  p[1] = static_cast<uint8_t>(d & 0x7F);
  return p + 2;
}

// A channel event of two data bytes after its delta time, without its status byte when that is the
// running status; returns the end of what it wrote.
[[gnu::always_inline]] inline uint8_t* putEvent(uint8_t* p, uint32_t delta, uint8_t status, uint8_t a,
                                                uint8_t b, uint8_t& running) {
  p = putDelta(p, delta);
  if (status != running) {
    *p++ = status;
    running = status;
  }
  p[0] = a;
  p[1] = b;
  return p + 2;
}

struct Writer {
  uint8_t* p;
  int now;          // tick of the last event written in the current track
  uint8_t running;  // the running status: the last channel status written, 0 after a meta event

  void byte(uint8_t b) { *p++ = b; }
  void u16(uint32_t v) {
    byte(static_cast<uint8_t>(v >> 8));
    byte(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void delta(int time) {
    p = putDelta(p, static_cast<uint32_t>(time - now));
    now = time;
  }
  void event(int time, uint8_t status, uint8_t a, uint8_t b) {
    p = putEvent(p, static_cast<uint32_t>(time - now), status, a, b, running);
    now = time;
  }
  void event(int time, uint8_t status, uint8_t a) {
    delta(time);
    if (status != running) byte(status);
    running = status;
    byte(a);
  }
  void meta(int time, uint8_t type, const void* data, uint8_t length) {
    running = 0;
    delta(time);
    byte(0xFF);
    byte(type);
    byte(length);
    if (length) std::memcpy(p, data, length);
    p += length;
  }
  // A track chunk: its header now, its length filled in by endTrack.
  uint8_t* beginTrack() {
    uint8_t* start = p;
    u32(0x4D54726B);  // "MTrk"
    u32(0);
    now = 0;
    running = 0;
    return start;
  }
  void endTrack(uint8_t* start, int time) {
    meta(time, 0x2F, nullptr, 0);
    uint32_t length = static_cast<uint32_t>(static_cast<size_t>(p - start) - TRACK_HEADER_BYTES);
    uint8_t* keep = p;
    p = start + 4;
    u32(length);
    p = keep;
  }
};

void tempoTrack(Writer& w, const RolModel& song, uint16_t tempos) {
  uint8_t* start = w.beginTrack();
  w.meta(0, 0x03, "Tempo", 5);
  if (song.beatsPerMeasure >= 1 && song.beatsPerMeasure <= 255) {
    const uint8_t signature[4] = {static_cast<uint8_t>(song.beatsPerMeasure), 2, 24, 8};
    w.meta(0, 0x58, signature, sizeof signature);
  }
  const RolValueEvent* e = song.tempos.begin();
  const RolValueEvent* end = e + tempos;
  float first = e != end && e->time == 0 ? (e++)->value : 1.0f;
  for (int time = 0;; time = e->time, first = (e++)->value) {
    uint32_t us = tempoMicroseconds(song, first);
    const uint8_t tempo[3] = {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                              static_cast<uint8_t>(us)};
    w.meta(time, 0x51, tempo, sizeof tempo);
    if (e == end) break;
  }
  w.endTrack(start, song.totalTicks);
}

// The programs of the names met so far, and a warning once for each name that has none.
struct NameWarnings {
  MidiWarning warn;
  char names[WARNED_NAMES][ROL_INSTRUMENT_NAME];
  uint8_t programs[WARNED_NAMES];
  int count;

  uint8_t program(const char* name) {
    for (int i = 0; i < count; ++i)
      if (std::strcmp(names[i], name) == 0) return programs[i];
    int program = gmProgram(name);
    if (program < 0 && warn) {
      char text[96];
      std::snprintf(text, sizeof text, "instrument %s has no General MIDI program: program 1", name);
      warn(text);
    }
    uint8_t found = program < 0 ? uint8_t{0} : static_cast<uint8_t>(program);
    // Past the table's size a name is looked up, and warned of, each time it comes.
    if (count < WARNED_NAMES) {
      std::memcpy(names[count], name, ROL_INSTRUMENT_NAME);
      programs[count++] = found;
    }
    return found;
  }
};

// One voice's instrument, volume and pitch events in time order (at one tick in that order).
struct Controls {
  const RolInstrumentEvent *instrument, *instrumentEnd;
  const RolValueEvent *volume, *volumeEnd, *pitch, *pitchEnd;

  int nextTime() const {
    int t = instrument != instrumentEnd ? instrument->time : 0x10000;
    if (volume != volumeEnd && volume->time < t) t = volume->time;
    if (pitch != pitchEnd && pitch->time < t) t = pitch->time;
    return t;
  }
};

struct VoiceWriter {
  Writer& w;
  NameWarnings& names;
  uint8_t channel;
  bool drum;
  uint8_t drumKey;
  Controls c;
  uint8_t drumVelocity = 127;  // full before the first volume event, as ROL players start
  int offTime = -1;            // the end of the sounding note, -1 when none sounds
  uint8_t offKey = 0;

  // A note ends as a note-on of velocity 0, so that a voice's notes share one running status.
  void noteOff() {
    w.event(offTime, static_cast<uint8_t>(0x90 | channel), offKey, 0);
    offTime = -1;
  }
  // Every control event at or before time, each after the end of a note that ends before it.
  void controlsUntil(int time) {
    for (int t = c.nextTime(); t <= time; t = c.nextTime()) {
      if (offTime >= 0 && offTime <= t) noteOff();
      if (c.instrument != c.instrumentEnd && c.instrument->time == t) {
        if (!drum) w.event(t, static_cast<uint8_t>(0xC0 | channel), names.program(c.instrument->name));
        ++c.instrument;
      }
      if (c.volume != c.volumeEnd && c.volume->time == t) {
        uint8_t v = volumeByte(c.volume->value);
        if (drum) drumVelocity = v;
        else w.event(t, static_cast<uint8_t>(0xB0 | channel), 7, v);
        ++c.volume;
      }
      if (c.pitch != c.pitchEnd && c.pitch->time == t) {
        if (!drum) {
          uint16_t bend = bendValue(c.pitch->value);
          w.event(t, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(bend & 0x7F),
                  static_cast<uint8_t>(bend >> 7));
        }
        ++c.pitch;
      }
    }
  }
  void bendRange() {
    const uint8_t status = static_cast<uint8_t>(0xB0 | channel);
    w.event(0, status, 101, 0);
    w.event(0, status, 100, 0);
    w.event(0, status, 6, BEND_RANGE_SEMITONES);
    w.event(0, status, 38, 0);
    w.event(0, status, 101, 127);
    w.event(0, status, 100, 127);
  }
  // The loop over the note records keeps its state in locals, the output pointer above all: a store
  // through a uint8_t* may alias any field, which would reload them all after every byte. A note that
  // passes the song's end can only be the last one sounded, so its end is cut after the loop. One test
  // finds the usual note: the last note's end and this start as one-byte deltas, the running status
  // already the note-on's (statusDue 0x80 otherwise), and a note sounding before it (with none, off
  // is -1 and its delta far from one byte).
  template <bool Drum>
  void notes(const RolVoice& voice, int16_t songEnd) {
    uint8_t* p = w.p;
    int now = w.now;
    uint8_t running = w.running;
    int off = offTime;
    uint8_t key = offKey;
    const uint8_t noteOn = static_cast<uint8_t>(0x90 | channel);
    uint8_t velocity = Drum ? drumVelocity : MELODIC_VELOCITY;
    const uint8_t fixedKey = drumKey;
    const int end = songEnd;
    int nextControl = c.nextTime();
    int stopAt = nextControl < end ? nextControl : end;
    unsigned statusDue = running == noteOn ? 0u : 0x80u;
    int start = 0;
    for (const RolNote *n = voice.notes.begin(), *last = voice.notes.end(); n != last; ++n) {
      const int number = n->number;
      const int ticks = n->ticks;
      if (number != 0 && ticks > 0) {
        if (start >= stopAt) {
          if (start >= end) break;
          if (off > end) off = end;
          w.p = p, w.now = now, w.running = running, offTime = off, offKey = key;
          controlsUntil(start);
          p = w.p, now = w.now, running = w.running, off = offTime, key = offKey;
          nextControl = c.nextTime();
          stopAt = nextControl < end ? nextControl : end;
          statusDue = running == noteOn ? 0u : 0x80u;
          if (Drum) velocity = drumVelocity;
        }
        if (velocity > 0) {
          const int clamped = unsigned(number - 12) <= 95u ? number : number < 12 ? 12 : 107;
          const uint8_t newKey = Drum ? fixedKey : static_cast<uint8_t>(clamped);
          const unsigned length = static_cast<unsigned>(off - now);  // of the note that sounds, if any
          const unsigned gap = static_cast<unsigned>(start - off);
          if ((length | gap | statusDue) < 0x80) {
            p[0] = static_cast<uint8_t>(length);
            p[1] = key;
            p[2] = 0;
            p[3] = static_cast<uint8_t>(gap);
            p[4] = newKey;
            p[5] = velocity;
            p += 6;
          } else {
            if (off >= 0) {
              p = putEvent(p, static_cast<uint32_t>(off - now), noteOn, key, 0, running);
              now = off;
            }
            p = putEvent(p, static_cast<uint32_t>(start - now), noteOn, newKey, velocity, running);
            statusDue = 0;
          }
          now = start;
          key = newKey;
          off = start + ticks;
        } else if (off >= 0) {
          p = putEvent(p, static_cast<uint32_t>(off - now), noteOn, key, 0, running);
          statusDue = 0;
          now = off;
          off = -1;
        }
      }
      start += ticks;
    }
    if (off > end) off = end;
    w.p = p, w.now = now, w.running = running, offTime = off, offKey = key;
    controlsUntil(songEnd);
    if (offTime >= 0) noteOff();
  }
};

bool sounds(const RolVoice& voice, int16_t songEnd) {
  int start = 0;
  for (const RolNote& n : voice.notes) {
    if (start >= songEnd) break;
    if (n.number != 0 && n.ticks > 0) return true;
    start += n.ticks;
  }
  return false;
}

size_t trackBound(const RolVoice& v) {
  return TRACK_HEADER_BYTES + 2 * TRACK_NAME_MAX + 6 * MAX_EVENT_BYTES +
         (2 * size_t(v.notes.count) + v.instruments.count + v.volumes.count + v.pitches.count + 1) *
             MAX_EVENT_BYTES;
}

void trackName(Writer& w, int voice) {
  char name[TRACK_NAME_MAX];
  int length = std::snprintf(name, sizeof name, "Voice %d", voice + 1);
  w.meta(0, 0x03, name, static_cast<uint8_t>(length));
}

bool refuse(char* error, size_t size, const char* format, int value = 0) {
  std::snprintf(error, size, format, value);
  return false;
}

}  // namespace

int gmProgram(const char* instrument) {
  char name[ROL_INSTRUMENT_NAME] = {};
  for (size_t i = 0; i + 1 < sizeof name && instrument[i]; ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(instrument[i])));
  for (int p = 0; p < 128; ++p)
    if (std::strcmp(GM_NAMES[p], name) == 0) return p;
  size_t stem = std::strlen(name);
  while (stem > 0 && std::isdigit(static_cast<unsigned char>(name[stem - 1]))) --stem;
  if (stem == 0) return -1;
  for (const UsualName& u : USUAL_NAMES)
    if (std::strlen(u.name) == stem && std::memcmp(u.name, name, stem) == 0) return u.program;
  for (int p = 0; p < 128; ++p) {
    const char* ours = GM_NAMES[p];
    if (std::strncmp(ours, name, stem) != 0) continue;
    size_t i = stem;
    while (std::isdigit(static_cast<unsigned char>(ours[i]))) ++i;
    if (ours[i] == 0) return p;
  }
  return -1;
}

bool rolToMidi(const RolModel& song, MidiFile& out, MidiWarning warn, char* error, size_t errorSize) {
  if (song.ticksPerBeat < 1 || song.ticksPerBeat > 0x7FFF)
    return refuse(error, errorSize, "%d ticks per beat cannot be a MIDI division", song.ticksPerBeat);
  const int16_t end = song.totalTicks;
  int used[ROL_VOICE_COUNT];
  int tracks = 0;
  size_t bound = HEADER_CHUNK_BYTES + TRACK_HEADER_BYTES + 4 * MAX_EVENT_BYTES +
                 (size_t(song.tempos.count) + 1) * MAX_EVENT_BYTES;
  for (int v = 0; v < song.voiceCount; ++v) {
    if (!sounds(song.voices[v], end)) continue;
    used[tracks++] = v;
    bound += trackBound(song.voices[v]);
  }
  if (tracks == 0) return refuse(error, errorSize, "no notes to convert");
  out.bytes.reset(new (std::nothrow) uint8_t[bound]);
  if (!out.bytes) return refuse(error, errorSize, "not enough memory for the MIDI file");

  Writer w{out.bytes.get(), 0, 0};
  w.u32(0x4D546864);  // "MThd"
  w.u32(6);
  w.u16(1);
  w.u16(static_cast<uint32_t>(tracks + 1));
  w.u16(song.ticksPerBeat);
  tempoTrack(w, song, playable(song.tempos, end));

  NameWarnings names{warn, {}, {}, 0};
  for (int t = 0; t < tracks; ++t) {
    const int v = used[t];
    const RolVoice& voice = song.voices[v];
    const bool drum = song.percussive && v >= FIRST_DRUM_VOICE;
    const Controls controls = {
        voice.instruments.begin(), voice.instruments.begin() + playable(voice.instruments, end),
        voice.volumes.begin(),     voice.volumes.begin() + playable(voice.volumes, end),
        voice.pitches.begin(),     voice.pitches.begin() + playable(voice.pitches, end)};
    VoiceWriter vw{w, names, drum ? DRUM_CHANNEL : static_cast<uint8_t>(v), drum,
                   drum ? GM_DRUM_KEYS[v - FIRST_DRUM_VOICE] : uint8_t{0}, controls};
    uint8_t* start = w.beginTrack();
    trackName(w, v);
    if (!drum) vw.bendRange();
    if (drum) vw.notes<true>(voice, end);
    else vw.notes<false>(voice, end);
    w.endTrack(start, w.now);
  }
  out.size = static_cast<size_t>(w.p - out.bytes.get());
  return true;
}
