// The interpreter loop: the table over all 256 character codes, the V command, and the error display.
#include "notation/interpreter.h"

#include "build/diagnostics.h"
#include "build/source_buffer.h"
#include "host/console.h"
#include "notation/durations.h"
#include "notation/measures.h"
#include "notation/pitch.h"
#include "notation/special.h"
#include "notation/tempo.h"
#include "rol/rol_header.h"

uint32_t scanPos = 0;
uint8_t scanChar = 0;
int16_t currentVoice = 0;
uint32_t interpretedChars = 0;
uint32_t errorPosition = 0;
const char* errorText = nullptr;
const BuildListener* buildListener = nullptr;

namespace {

constexpr uint8_t MARKER = 251;
constexpr int ERROR_LINE_ROW = 20;
constexpr int MARKER_ROW = 19;
constexpr int MESSAGE_ROW = 23;
constexpr uint32_t WINDOW = SCREEN_COLS;

struct Command {
  int (*handler)();
  const char* message;  // shown when the handler fails without its own; null where it always shows one
};

// Called like any handler: spaces are rare in a song, and a test for them in the loop would be paid at
// every character.
int cmdNothing() { return CMD_OK; }
int cmdNotHere() { return CMD_FAILED; }

constexpr const char* UNRECOGNIZED = "Unrecognized character in this position";

struct CommandTable {
  Command entries[256];
};

constexpr void setAll(CommandTable& table, const char* characters, Command command) {
  for (const char* c = characters; *c; ++c) table.entries[uint8_t(*c)] = command;
}

constexpr CommandTable makeCommandTable() {
  CommandTable table{};
  for (int c = 0; c < 128; ++c) table.entries[c] = {cmdNotHere, UNRECOGNIZED};
  for (int c = 128; c < 256; ++c) table.entries[c] = {cmdNothing, nullptr};
  setAll(table, " \n\t\r!", {cmdNothing, nullptr});
  setAll(table, "0123456789ABCDEF", {cmdDigit, nullptr});
  setAll(table, "WHQISTX", {cmdDurationLetter, nullptr});
  setAll(table, "+", {cmdNoteAbove, nullptr});
  setAll(table, "-", {cmdNoteBelow, nullptr});
  setAll(table, "*", {cmdDirectionUp, nullptr});
  setAll(table, "@", {cmdDirectionDown, nullptr});
  setAll(table, "$", {cmdRest, nullptr});
  setAll(table, "<", {cmdTransposeDown, "Invalid transposition"});
  setAll(table, ">", {cmdTransposeUp, "Invalid transposition"});
  setAll(table, "^", {cmdScaleShift, "Invalid scale modifer"});
  setAll(table, "K", {cmdKey, "Invalid key specified"});
  setAll(table, "V", {cmdVoice, nullptr});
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

// The character taken last; a handler may have read on past the end marker, which is where it stops.
uint32_t lastTakenPosition() {
  uint32_t position = scanPos == 0 ? 0 : scanPos - 1;
  return position > sourceEnd ? sourceEnd : position;
}

}  // namespace

int16_t runInterpreter(uint32_t start, uint32_t end) {
  uint32_t resumeAt = scanPos;
  scanPos = start;
  for (;;) {
    uint32_t position = scanPos;
    takeChar();
    if (position >= end) break;
    if (interpretedChars > MAX_INTERPRETED_CHARS) {
      reportError("Song too long");
      return -1;
    }
    const Command& command = COMMANDS.entries[scanChar];
    int result = command.handler();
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

void recordError(const char* message) {
  errorPosition = lastTakenPosition();
  errorText = message;
  if (buildListener && buildListener->textError) buildListener->textError(errorPosition, message);
}

int reportError(const char* message) {
  recordError(message);
  uint32_t position = errorPosition;
  uint32_t lineStart = position;
  while (lineStart > 0 && sourceText[lineStart - 1] != LINE_END) --lineStart;
  uint32_t lineEnd = position;
  while (lineEnd < sourceEnd && sourceText[lineEnd] != LINE_END) ++lineEnd;

  // A line wider than the screen is shown through a window that keeps the marker above its character.
  uint32_t length = lineEnd - lineStart;
  uint32_t column = position - lineStart;
  uint32_t first = 0;
  if (column >= WINDOW) {
    first = column - WINDOW / 2;
    if (first > length - (WINDOW - 1)) first = length - (WINDOW - 1);
  }
  uint32_t shown = length - first < WINDOW ? length - first : WINDOW;

  conGotoXY(1, ERROR_LINE_ROW);
  for (uint32_t i = 0; i < shown; ++i) conPutChar(sourceText[lineStart + first + i]);
  conGotoXY(1, MARKER_ROW);
  for (uint32_t i = first; i < column; ++i) conPutChar(' ');
  conPutChar(MARKER);
  conGotoXY(1, MESSAGE_ROW);
  conWrite(message);
  conGotoXY(79, 1);
  return CMD_REPORTED;
}

int cmdVoice() {
  int16_t voice = int16_t(hexDigit(takeChar()) - 1);
  if (voice < 0) return reportError("Invalid voice specifier");
  if ((rolHeader.voiceMode == 1 || rolHeader.voiceMode == 2) && voice > 8)
    return reportError("Voice number too large - mode is (assumed?) melodic");
  if (voice > 10) return reportError("Voice specification too large");
  currentVoice = voice;
  return CMD_OK;
}
