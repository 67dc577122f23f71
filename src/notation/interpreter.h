// The interpreter loop: one table over all 256 character codes, the readers, and the error display.
#pragma once

#include <cassert>
#include <cstdint>

#include "pipeline/diagnostics.h"
#include "pipeline/source_buffer.h"

/// How a command handler ends. reportError returns CMD_REPORTED, so a handler can `return reportError(..)`.
enum CmdResult : int {
  CMD_REPORTED = 0,  // failed, its own message is on the screen: the loop adds none
  CMD_OK = 1,        // success, the loop goes on
  CMD_FAILED = 2,    // failed without a message: the loop shows the message of its table
};

/// The next character to take (a SourceBuffer position).
extern uint32_t scanPos;
/// The character taken last.
extern uint8_t scanChar;
/// The voice notes and rests go to, 0..10.
extern int16_t currentVoice;
/// Characters taken in this build, by the loop and by the commands reading on behind it, every pass of
/// every repeat counted.
extern uint32_t interpretedChars;
constexpr uint32_t MAX_INTERPRETED_CHARS = 16777216;

/// Set by tests only, as an oracle: every character then goes through the command table, none runs
/// inline, and a build must come out the same, byte for byte, screen and reports.
extern bool interpretByTableOnly;
/// True while the loop's inline commands hold the reading state (a Scan is live and the globals are
/// stale); kept by the builds that check the loop's invariants, and false in the others.
extern bool scanIsLive;

/// Interprets the characters from start up to, not including, end; closes the measure at a normal end.
/// 0 after a normal end, -1 after an error (already shown).
int16_t runInterpreter(uint32_t start, uint32_t end);
/// Shows the error display for the character before scanPos: its line on row 20, the marker (251) on
/// row 19, the message on row 23; cursor to column 79, row 1. Returns 0 (CMD_REPORTED).
int reportError(const char* message);
/// Records an error at the character before scanPos without the display (the caller shows it).
void recordError(const char* message);
/// Hands a warning at the character taken last to the build's listener.
[[gnu::cold]] void warnHere(TextWarning kind, const char* detail = "");
/// WARN_CLAMPED at the character taken last: value was written, kept is what the song got.
[[gnu::cold]] void warnClamped(float value, float kept);

// The three readers are inline: every command reads through them, several times per note.
/// Takes the character at scanPos into scanChar and moves on; past the end marker it reads END_MARKER.
/// Every character taken counts towards the bound of a build, the loop's and those a command reads on
/// behind it (labels, arguments, numbers): a part repeated over and over costs all it reads each time.
inline uint8_t takeChar() {
  assert(!scanIsLive && "a table handler ran while a Scan was live");
  ++interpretedChars;
  scanChar = scanPos <= sourceEnd ? sourceText[scanPos] : END_MARKER;
  ++scanPos;
  return scanChar;
}
/// The character at scanPos, not taken (END_MARKER past the end).
inline uint8_t peekChar() {
  assert(!scanIsLive && "a table handler ran while a Scan was live");
  return scanPos <= sourceEnd ? sourceText[scanPos] : END_MARKER;
}
/// Gives the character taken last back: scanPos moves back by one.
inline void giveBack() {
  assert(!scanIsLive && "a table handler ran while a Scan was live");
  --scanPos;
}
