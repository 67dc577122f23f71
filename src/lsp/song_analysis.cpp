// analyseSong, noteAt, barAt: the build of the batch compiler run in memory, watched by a listener for
// its reports and by a command probe for what its commands do.
#include "lsp/song_analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "host/console.h"
#include "host/files.h"
#include "host/script_backend.h"
#include "notation/command_probe.h"
#include "notation/durations.h"
#include "notation/interpreter.h"
#include "notation/measures.h"
#include "notation/voice_tracks.h"
#include "pipeline/bank_check.h"
#include "pipeline/build_song.h"
#include "pipeline/diagnostics.h"
#include "pipeline/duration_scale.h"
#include "pipeline/loader.h"
#include "pipeline/source_buffer.h"
#include "pipeline/warning_text.h"
#include "rol/rol_header.h"
#include "shell/config.h"

namespace {

// What the callbacks of the build gather; they have no context argument, so it lives here.
struct Watch {
  const std::string* text = nullptr;
  std::optional<TextPlaces> places;
  SongReport* report = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  BankCheck bank;  // the bank the instrument names are checked against, found at the first name
  // Symbols and repeats: the positions seen (a repeated part runs its measures again).
  std::set<uint32_t> seen;
  // Findings already given (a repeat reports its part's again), and the warnings of a text given once
  // a build or once a run of ignored bytes.
  std::set<std::tuple<uint32_t, uint32_t, std::string>> given;
  bool warnedOnce[TEXT_WARNING_COUNT] = {};
  uint32_t lastIgnoredByte = UINT32_MAX - 1;
  // noteAt and barAt
  uint32_t target = 0;
  std::optional<NoteReport> note;
  std::optional<uint32_t> tickAt;  // barAt: the time at the place
  // the state before the command being probed
  int voice = 0;
  long eventsBefore = 0;
  int timeBefore = 0;
  int lastTicksBefore = 0;
  uint32_t barsBefore = 0;
};
Watch watch;

TextRange rangeOf(uint32_t from, uint32_t to) {
  return TextRange{watch.places->placeOf(from), watch.places->placeOf(to)};
}

// One character, or none where the position is a line end or the end of the text.
TextRange characterAt(uint32_t position) {
  bool character = position < sourceEnd && sourceText[position] != LINE_END;
  return rangeOf(position, character ? position + 1 : position);
}

void add(TextRange range, bool warning, std::string message) {
  if (!watch.report || !watch.given.insert({range.start.line, range.start.column, message}).second) return;
  watch.report->findings.push_back(Finding{range, warning, std::move(message)});
}

void textError(uint32_t position, const char* message) { add(characterAt(position), false, message); }

void measureWarning(uint32_t labelPosition, const char* label, bool isLong) {
  std::string text = std::string("Measure ") + label + " is " + (isLong ? "long" : "short");
  uint32_t end = labelPosition == 0 ? 0 : labelPosition + 1 + uint32_t(std::strlen(label));
  add(labelPosition == 0 ? rangeOf(1, 1) : rangeOf(labelPosition, end), true, text);
}

void voiceWarning(int, const char* message) { add(rangeOf(1, 1), true, message); }

void failure(const char* message) { add(rangeOf(1, 1), false, message); }

// Shown as scorix-build shows them: the first note without a direction or a duration stands for all
// the others, and a run of ignored bytes (the bytes of one UTF-8 character) has one warning.
void textWarning(TextWarning kind, uint32_t position, const char* detail) {
  if (kind == WARN_NO_DIRECTION || kind == WARN_NO_DURATION) {
    if (std::exchange(watch.warnedOnce[kind], true)) return;
  } else if (kind == WARN_IGNORED_BYTE && std::exchange(watch.lastIgnoredByte, position) + 1 == position) {
    return;
  }
  add(characterAt(position), true, textWarningText(kind, position, detail));
}

// The name's characters: it stands right before the position the build gives, the statement's end.
TextRange nameBefore(uint32_t position, const char* name) {
  uint32_t length = uint32_t(std::strlen(name));
  if (length > position || std::memcmp(sourceText + position - length, name, length) != 0) return characterAt(position);
  return rangeOf(position - length, position);
}

// Checked as scorix-build checks it, in its words; a song without a bank gets one warning at its start.
void instrumentNamed(uint32_t position, const char* name) {
  if (!watch.report) return;
  bool noBank = false;
  std::string warning = instrumentWarning(watch.bank, name, &noBank);
  if (!warning.empty()) add(noBank ? rangeOf(1, 1) : nameBefore(position, name), true, warning);
}

const BuildListener LISTENER = {.textError = textError,
                                .measureWarning = measureWarning,
                                .voiceWarning = voiceWarning,
                                .failure = failure,
                                .textWarning = textWarning,
                                .instrumentNamed = instrumentNamed};

void setField(char* field, const std::string& text) {
  std::memset(field, 0, CONFIG_FIELD_BYTES);
  std::memcpy(field, text.data(), std::min(text.size(), size_t(CONFIG_FIELD_BYTES - 2)));
}

// The build of scorix-build on the script backend, from memory and into memory.
void build(const std::string& text, const std::string& fileName, const CommandProbe* probe,
           std::string* rol = nullptr) {
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  hostWriteToMemory(true);
  initRolHeader();
  setField(config.inputDir, ".");
  setField(config.outputDir, ".");
  setField(config.sourceName, fileName);
  buildListener = &LISTENER;
  LoadResult loaded = loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (loaded != LOAD_DONE) {
    releaseSong();
    buildListener = nullptr;
    if (watch.report) watch.report->findings.push_back(Finding{{}, false, "Memory allocation error"});
    return;
  }
  watch.places.emplace(text, sourceText, sourceEnd);
  commandProbe = probe;
  buildLoadedSong();
  commandProbe = nullptr;
  buildListener = nullptr;
  if (songWritten && rol) {
    size_t length = 0;
    const unsigned char* bytes = hostMemoryOutput(&length);
    if (bytes) rol->assign(reinterpret_cast<const char*>(bytes), length);
  }
}

// The end of a measure label or part letter as the commands read them.
uint32_t labelEnd(uint32_t position) {
  uint32_t p = position + 1;
  while (p < sourceEnd && sourceText[p] != ' ' && sourceText[p] != LINE_END) ++p;
  return p;
}

void closeSymbols(bool part, uint32_t at) {
  // A new part closes the measure and part before it; a new measure the measure before it.
  for (auto it = watch.report->symbols.rbegin(); it != watch.report->symbols.rend(); ++it) {
    if (it->range.end.line != UINT32_MAX) continue;
    if (it->part && !part) continue;
    it->range.end = watch.places->placeOf(at);
  }
}

void symbolBefore(uint32_t position) {
  // A cancelled build is brought to the bound of a build, where the loop stops it at once.
  if (watch.cancel && watch.cancel->load(std::memory_order_relaxed)) interpretedChars = MAX_INTERPRETED_CHARS;
  uint8_t c = sourceText[position];
  if (c == 'R' && position + 1 < sourceEnd) {
    uint8_t letter = sourceText[position + 1];
    if (letter >= 'A' && letter <= 'Z') {
      PartEntry part = partTable[letter - 'A'];
      if (part.start != NO_POSITION && part.start >= 2 && watch.seen.insert(position).second)
        watch.report->repeats.push_back(RepeatTarget{
            rangeOf(position, position + 2), rangeOf(uint32_t(part.start) - 2, uint32_t(part.start))});
    }
    return;
  }
  if ((c != 'M' && c != 'P') || !watch.seen.insert(position).second) return;
  closeSymbols(c == 'P', position);
  uint32_t end = c == 'P' ? position + 2 : labelEnd(position);
  std::string name = c == 'P' ? std::string("Part ") + char(sourceText[position + 1])
                              : "Measure " + std::string(reinterpret_cast<const char*>(sourceText) + position + 1,
                                                         end - position - 1);
  SongSymbol symbol{c == 'P', name, rangeOf(position, position), rangeOf(position, end)};
  symbol.range.end.line = UINT32_MAX;  // open until the next one
  watch.report->symbols.push_back(symbol);
}

const CommandProbe SYMBOL_PROBE = {1, 0, symbolBefore, nullptr};

int voiceTime(int voice) { return voiceTracks[voice].baseTicks + voiceTracks[voice].measureTicks; }

void noteBefore(uint32_t) {
  watch.voice = currentVoice;
  const VoiceTrack& track = voiceTracks[currentVoice];
  watch.eventsBefore = long(track.noteEnd - track.notes);
  watch.lastTicksBefore = watch.eventsBefore ? track.noteEnd[-1].ticks : 0;
  watch.timeBefore = voiceTime(currentVoice);
  watch.barsBefore = barsClosed;
}

// The duration as the letters name it, where one of them (dotted or triplet) has these ticks.
std::string durationName(int ticks) {
  for (const char* modifier : {"", ".", ":"}) {
    for (int row = 0; row < DURATION_ROWS; ++row) {
      int16_t t = durationScale[row].ticks;
      if (t == 0) continue;
      int16_t modified = *modifier == '.' ? duration_rules::dotted(t) : *modifier == ':' ? duration_rules::triplet(t) : t;
      if (modified == ticks) return std::string(1, DURATION_LETTERS[row]) + modifier;
    }
  }
  return "";
}

void noteAfter(uint32_t position) {
  if (watch.note || position > watch.target || scanPos <= watch.target) return;
  uint8_t c = sourceText[position];
  bool degree = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '+' || c == '-';
  const VoiceTrack& track = voiceTracks[watch.voice];
  long events = long(track.noteEnd - track.notes);
  if (!degree || events == 0) return;
  bool tied = events == watch.eventsBefore;
  if (tied && track.noteEnd[-1].ticks == watch.lastTicksBefore) return;  // +G: no note
  const NoteEvent& note = track.notes[tied ? events - 1 : watch.eventsBefore];
  int beat = rolHeader.ticksPerBeat ? rolHeader.ticksPerBeat : durationScale[durationRow('Q')].ticks;
  int barStart = track.baseTicks;
  watch.note = NoteReport{rangeOf(position, scanPos), note.noteNumber, watch.voice + 1, currentDuration,
                          durationName(currentDuration), tied ? currentDuration : note.ticks, tied,
                          watch.barsBefore + 1, watch.timeBefore - barStart, beat};
}

// The time at the place, for barAt: that of the first command
// there or after it, or of the command that covers it.
void barBefore(uint32_t position) {
  if (watch.tickAt) return;
  // M and R close the measure in progress, if anything stands in it, and go on where it ends.
  uint8_t c = sourceText[position];
  bool opens = c == 'M' || c == 'R';
  if (position >= watch.target || (c == 'R' && position + 1 == watch.target))
    watch.tickAt = uint32_t(opens ? voiceTracks[0].baseTicks + longestMeasure() : voiceTime(currentVoice));
}

void barAfter(uint32_t position) {
  if (watch.tickAt) return;
  if (position >= watch.target || scanPos > watch.target) watch.tickAt = uint32_t(voiceTime(currentVoice));
}

}  // namespace

SongReport analyseSong(const std::string& text, const std::string& fileName, const std::atomic<bool>* cancel,
                       const std::string& folder) {
  SongReport report;
  watch = Watch{};
  watch.report = &report;
  watch.cancel = cancel;
  watch.bank.folder = folder;
  build(text, fileName, &SYMBOL_PROBE);
  if (watch.places) closeSymbols(true, sourceEnd ? sourceEnd : 0);
  for (SongSymbol& s : report.symbols)
    if (s.range.end.line == UINT32_MAX) s.range.end = s.nameRange.end;
  watch = Watch{};
  return report;
}

namespace {
// Finds the position of a place with a build that only loads (the probe of the real build needs it).
uint32_t positionOf(const std::string& text, TextPlace place) {
  uint32_t position = TextPlaces::NONE;
  if (loadSourceFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()) == LOAD_DONE)
    position = TextPlaces(text, sourceText, sourceEnd).positionAt(place);
  releaseSong();
  return position;
}
// A note's characters: the degree (+ or - and a digit), # & %, ! and one mark.
constexpr uint32_t LONGEST_NOTE = 7;
}  // namespace

std::optional<NoteReport> noteAt(const std::string& text, const std::string& fileName, TextPlace place) {
  uint32_t position = positionOf(text, place);
  if (position == TextPlaces::NONE) return std::nullopt;
  watch = Watch{};
  watch.target = position;
  uint32_t first = position >= LONGEST_NOTE ? position - (LONGEST_NOTE - 1) : 1;
  CommandProbe probe = {first, position, noteBefore, noteAfter};
  build(text, fileName, &probe);
  std::optional<NoteReport> note = watch.note;
  watch = Watch{};
  return note;
}

uint32_t barAt(const std::string& text, const std::string& fileName, TextPlace place, std::string* rol) {
  uint32_t position = positionOf(text, place);
  watch = Watch{};
  // A place in a comment or past a line's end: the first command after the line.
  watch.target = position;
  if (position == TextPlaces::NONE) {
    TextPlace next{place.line + 1, 0};
    watch.target = positionOf(text, next);
    if (watch.target == TextPlaces::NONE) watch.target = UINT32_MAX - 1;
  }
  CommandProbe probe = {watch.target, watch.target, barBefore, barAfter};
  rol->clear();
  build(text, fileName, &probe, rol);
  // Bars as the player counts them: by the time, in measures of the beats and ticks the file holds
  // (the writer has completed them); past the last command, the end of the song.
  uint32_t tick = watch.tickAt ? *watch.tickAt : uint32_t(std::max<int>(0, voiceTracks[0].baseTicks));
  uint32_t measure = uint32_t(std::max(1, rolHeader.ticksPerBeat * rolHeader.beatsPerMeasure));
  watch = Watch{};
  return tick / measure + 1;
}

std::string pitchName(int noteNumber) {
  static const char* const NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(NAMES[((noteNumber % 12) + 12) % 12]) + std::to_string(noteNumber / 12 - 1);
}

std::string describeNote(const NoteReport& n) {
  const std::string& name = n.durationName;
  std::string text = "**" + pitchName(n.noteNumber) + "** (MIDI " + std::to_string(n.noteNumber) + ")";
  text += "  \nduration " + (name.empty() ? "" : name + ", ") + std::to_string(n.ticks) + " ticks";
  if (n.soundingTicks != n.ticks && !n.tied) text += " (sounds " + std::to_string(n.soundingTicks) + ")";
  if (n.tied) text += ", tied to the note before";
  char beat[32];
  int whole = n.ticksPerBeat > 0 ? n.tickInBar / n.ticksPerBeat + 1 : 1;
  int rest = n.ticksPerBeat > 0 ? n.tickInBar % n.ticksPerBeat : n.tickInBar;
  if (rest == 0) std::snprintf(beat, sizeof beat, "%u:%d", n.bar, whole);
  else std::snprintf(beat, sizeof beat, "%u:%d+%d", n.bar, whole, rest);
  text += "  \nat " + std::string(beat) + " (bar:beat";
  text += rest == 0 ? ")" : "+ticks)";
  text += ", voice " + std::to_string(n.voice);
  return text;
}
