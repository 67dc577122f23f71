// The interpreter loop: the table over all 256 character codes, the inline loop, and the error display.
#include "notation/interpreter.h"

#include <cstdio>

#include "pipeline/diagnostics.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "notation/command_probe.h"
#include "notation/inline_commands.h"
#include "notation/measures.h"
#include "notation/special.h"
#include "notation/tempo.h"

uint32_t scanPos = 0;
uint8_t scanChar = 0;
int16_t currentVoice = 0;
uint32_t interpretedChars = 0;
bool interpretByTableOnly = false;
bool scanIsLive = false;
const CommandProbe* commandProbe = nullptr;

namespace {

constexpr uint8_t MARKER = 251;
constexpr int ERROR_LINE_ROW = 20;
constexpr int MARKER_ROW = 19;
constexpr int MESSAGE_ROW = 23;
constexpr uint32_t WINDOW = SCREEN_COLS;

struct Command {
  int (*handler)();
  const char* message;  // shown when the handler fails without its own; null where it always shows one
  InlineKind kind = BY_TABLE;
};

// A byte 128..255 outside a label or argument: passed over, as the loader passes over comments.
int cmdIgnoredByte() {
  warnHere(WARN_IGNORED_BYTE);
  return CMD_OK;
}
int cmdNotHere() { return CMD_FAILED; }

constexpr const char* UNRECOGNIZED = "Unrecognized character in this position";

struct CommandTable {
  Command entries[256];
};

constexpr void setAll(CommandTable& table, const char* characters, Command command) {
  for (const char* c = characters; *c; ++c) table.entries[uint8_t(*c)] = command;
}

// Every character with its handler and its kind. The loop runs the characters of the inline kinds
// itself and stops before the table at the bound of a build, so their handlers here run only when a
// test interprets by the table alone (interpretByTableOnly), as the oracle of the inline loop, and in
// the range of a command probe.
constexpr CommandTable makeCommandTable() {
  CommandTable table{};
  for (int c = 0; c < 128; ++c) table.entries[c] = {cmdNotHere, UNRECOGNIZED};
  for (int c = 128; c < 256; ++c) table.entries[c] = {cmdIgnoredByte, nullptr};
#define SCORIX_ENTRY(kind, characters, command) \
  setAll(table, characters, {runOnGlobals<command>, nullptr, kind});
  SCORIX_INLINE_COMMANDS(SCORIX_ENTRY)
#undef SCORIX_ENTRY
  setAll(table, "<", {cmdTransposeDown, "Invalid transposition"});
  setAll(table, ">", {cmdTransposeUp, "Invalid transposition"});
  setAll(table, "^", {cmdScaleShift, "Invalid scale modifer"});
  setAll(table, "K", {cmdKey, "Invalid key specified"});
  setAll(table, "M", {cmdMeasure, nullptr});
  setAll(table, "|", {cmdBeatsPerMeasure, nullptr});
  setAll(table, "P", {cmdPart, "Improper part specifed"});
  setAll(table, "R", {cmdRepeat, "Unknown or incompletely formed part in repeat"});
  setAll(table, "N", {cmdBeat, nullptr});
  setAll(table, "=", {cmdTempo, "Invalid specifier in equate"});
  setAll(table, "(", {cmdSpecial, nullptr});
  setAll(table, "'\",", {cmdNotHere, "Articulation must modify a note"});
  setAll(table, ".:", {cmdNotHere, "Duration modifier must follow W, H, Q, I, S, or T"});
  return table;
}

constexpr CommandTable COMMANDS = makeCommandTable();

// The kinds of the table on their own, one byte a character, for the loop's jumps.
struct InlineKinds {
  InlineKind of[256];
};
constexpr InlineKinds makeInlineKinds() {
  InlineKinds k{};
  for (int c = 0; c < 256; ++c) k.of[c] = COMMANDS.entries[c].kind;
  return k;
}
constexpr InlineKinds INLINE_KINDS = makeInlineKinds();

// Where the inline commands stop short of the probe's range, so that its commands go through the table.
uint32_t probeStop(uint32_t from, uint32_t stop) {
  const CommandProbe& p = *commandProbe;
  if (p.first > p.last || from > p.last) return stop;
  uint32_t at = from >= p.first ? from : p.first;
  return at < stop ? at : stop;
}

// The character taken last; a handler may have read on past the end marker, which is where it stops.
uint32_t lastTakenPosition() {
  uint32_t position = scanPos == 0 ? 0 : scanPos - 1;
  return position > sourceEnd ? sourceEnd : position;
}

// The warnings of the checked run, for the character before pos; out of line, so that the loop keeps
// its registers.
[[gnu::cold, gnu::noinline]] void warnNoDirection(uint32_t pos) {
  notifyTextWarning(WARN_NO_DIRECTION, pos - 1);
}
[[gnu::cold, gnu::noinline]] void warnNoDuration(uint32_t pos) {
  notifyTextWarning(WARN_NO_DURATION, pos - 1);
}

// Runs the commands the loop runs inline, from s.pos to stop. CMD_OK at stop, CMD_REPORTED after an
// error, CMD_FAILED before a character for the table (not taken). s is a copy, so that it lives in
// registers; the caller gets it back. CHECKED: the notes are checked for a direction and a duration,
// which a song lacks only before its first * or @ and its first duration letter; a run that starts
// with both set never needs it, and pays nothing for it.
template <bool CHECKED>
int runInline(Scan& caller, uint32_t stop) {
  Scan s = caller;
  int result = CMD_OK;
  // Threaded: every command ends in a jump of its own to the next, so that the processor can tell
  // what tends to follow what (a note after a duration, a mark after a note).
  static const void* const KIND_LABELS[] = {
      &&BY_TABLE,
#define SCORIX_LABEL(kind, characters, command) &&kind,
      SCORIX_INLINE_COMMANDS(SCORIX_LABEL)
#undef SCORIX_LABEL
  };
  static_assert(sizeof KIND_LABELS / sizeof *KIND_LABELS == INLINE_KIND_COUNT, "a label for every kind");
  uint8_t c;
  int degree;
#define SCORIX_NEXT()                      \
  do {                                     \
    if (s.pos >= stop) goto ended;         \
    c = s.take();                          \
    goto* KIND_LABELS[INLINE_KINDS.of[c]]; \
  } while (0)
  SCORIX_NEXT();
  // One block per kind, named by it. The two note commands share the block that places the note
  // (noteDigit and noteRelative as the table runs them), so that emitNote is inlined once.
SKIP:
  SCORIX_NEXT();
DIGIT:
  if constexpr (CHECKED)
    if (s.direction == 0) warnNoDirection(s.pos);
  degree = digitDegree(s, c);
  goto note;
RELATIVE:
  degree = relativeDegree(s, c);
  if (degree == NO_DEGREE) SCORIX_NEXT();
  goto note;
DIRECTION:
  setDirection(s, c);
  SCORIX_NEXT();
DURATION:
  setDuration(s, c);
  SCORIX_NEXT();
REST:
  result = placeRest(s, c);
  if (result != CMD_OK) goto ended;
  SCORIX_NEXT();
VOICE:
  result = selectVoice(s, c);
  if (result != CMD_OK) goto ended;
  SCORIX_NEXT();
note:
  if constexpr (CHECKED)
    if (s.duration == 0) warnNoDuration(s.pos);
  result = emitNote(s, degree);
  if (result != CMD_OK) goto ended;
  SCORIX_NEXT();
BY_TABLE:
  --s.pos;
  result = CMD_FAILED;
#undef SCORIX_NEXT
ended:
  caller = s;
  return result;
}

}  // namespace

Scan scanFromGlobals() {
#ifndef NDEBUG
  assert(!scanIsLive && "a Scan started while another was live");
  scanIsLive = true;
#endif
  prepareMarks(currentDuration);
  return Scan{sourceText, scanPos, &voiceTracks[currentVoice], currentDuration, digitDirection};
}

void publishScan(const Scan& s) {
#ifndef NDEBUG
  scanIsLive = false;
#endif
  scanPos = s.pos;
  currentVoice = int16_t(s.track - voiceTracks);
  currentDuration = s.duration;
  digitDirection = s.direction;
}

int reportErrorAt(uint32_t pos, const char* message) {
  scanPos = pos;  // the error display reads the position from the globals, the Scan being live
  return reportError(message);
}

int16_t runInterpreter(uint32_t start, uint32_t end) {
  uint32_t resumeAt = scanPos;
  scanPos = start;
  for (;;) {
    // The inline commands run up to the end of the range or to the character that would pass the
    // bound of a build, whichever comes first; every character they take counts, so the count
    // follows the position until the next command that is not inline.
    if (!interpretByTableOnly) {
      Scan s = scanFromGlobals();
      const uint32_t countFrom = interpretedChars;
      const uint32_t posFrom = s.pos;
      int64_t room = int64_t(MAX_INTERPRETED_CHARS) - countFrom;
      int64_t bound = room > 0 ? int64_t(posFrom) + room : int64_t(posFrom);
      uint32_t stop = bound < int64_t(end) ? uint32_t(bound) : end;
      if (commandProbe) [[unlikely]]
        stop = probeStop(posFrom, stop);
      bool checked = (s.direction == 0 || s.duration == 0) && buildListener && buildListener->textWarning;
      int result = checked ? runInline<true>(s, stop) : runInline<false>(s, stop);
      interpretedChars = countFrom + (s.pos - posFrom);
      publishScan(s);
      if (result == CMD_REPORTED) return -1;
    }

    // One character through the table, with the checks of the range and the bound.
    uint32_t position = scanPos;
    takeChar();
    if (position >= end) break;
    if (interpretedChars > MAX_INTERPRETED_CHARS) {
      reportError("Song too long");
      return -1;
    }
    const Command& command = COMMANDS.entries[scanChar];
    if (commandProbe && commandProbe->before) [[unlikely]]
      commandProbe->before(position);
    int result = command.handler();
    if (commandProbe && commandProbe->after && result == CMD_OK) [[unlikely]]
      commandProbe->after(position);
    if (result == CMD_OK) continue;
    if (result == CMD_FAILED && command.message) reportError(command.message);
    return -1;
  }
  // The padding of the last measure is charged to the character that ended the range.
  if (!closeMeasure()) {
    reportError("Too many notes");
    return -1;
  }
  scanPos = resumeAt;
  return 0;
}

void warnHere(TextWarning kind, const char* detail) { notifyTextWarning(kind, lastTakenPosition(), detail); }

void warnClamped(float value, float kept) {
  char detail[64];
  std::snprintf(detail, sizeof detail, "%g to %g", double(value), double(kept));
  warnHere(WARN_CLAMPED, detail);
}

void recordError(const char* message) { notifyTextError(lastTakenPosition(), message); }

int reportError(const char* message) {
  uint32_t position = lastTakenPosition();
  notifyTextError(position, message);
  SourceLine line = sourceLineAt(position);

  // A line wider than the screen is shown through a window that keeps the marker above its character.
  uint32_t length = line.end - line.start;
  uint32_t column = position - line.start;
  uint32_t first = errorWindowStart(length, column, WINDOW);
  uint32_t shown = length - first < WINDOW ? length - first : WINDOW;

  conGotoXY(1, ERROR_LINE_ROW);
  for (uint32_t i = 0; i < shown; ++i) conPutChar(sourceText[line.start + first + i]);
  conGotoXY(1, MARKER_ROW);
  for (uint32_t i = first; i < column; ++i) conPutChar(' ');
  conPutChar(MARKER);
  conGotoXY(1, MESSAGE_ROW);
  conWrite(message);
  conGotoXY(79, 1);
  return CMD_REPORTED;
}
