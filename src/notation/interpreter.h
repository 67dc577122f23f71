// The interpreter loop: one table over all 256 character codes, the V command, and the error display.
#pragma once

#include <cstdint>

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

/// Interprets the characters from start up to, not including, end; closes the measure at a normal end.
/// 0 after a normal end, -1 after an error (already shown).
int16_t runInterpreter(uint32_t start, uint32_t end);
/// Shows the error display for the character before scanPos: its line on row 20, the marker (251) on
/// row 19, the message on row 23; cursor to column 79, row 1. Returns 0 (CMD_REPORTED).
int reportError(const char* message);
/// Records an error at the character before scanPos without the display (the caller shows it).
void recordError(const char* message);
// The three readers are inline: every command reads through them, several times per note.
/// Takes the character at scanPos into scanChar and moves on; past the end marker it reads END_MARKER.
/// Every character taken counts towards the bound of a build, the loop's and those a command reads on
/// behind it (labels, arguments, numbers): a part repeated over and over costs all it reads each time.
inline uint8_t takeChar() {
  ++interpretedChars;
  scanChar = scanPos <= sourceEnd ? sourceText[scanPos] : END_MARKER;
  ++scanPos;
  return scanChar;
}
/// The character at scanPos, not taken (END_MARKER past the end).
inline uint8_t peekChar() { return scanPos <= sourceEnd ? sourceText[scanPos] : END_MARKER; }
/// Gives the character taken last back: scanPos moves back by one.
inline void giveBack() { --scanPos; }

/// The reading state of the loop while it runs the commands that make up most of a song (notes,
/// durations, rests, voices) inline: kept in registers, and handed to the globals (scanPos,
/// currentVoice, currentDuration, digitDirection) before any other command runs.
///
/// take and peek read the text without the bound of takeChar: an inline command is entered only for
/// a character before the end marker, takes at most one character whatever it is, and reads on only
/// over characters that are not the end marker, so no read passes it.
struct VoiceTrack;
struct Scan {
  const uint8_t* text;
  uint32_t pos;
  VoiceTrack* track;  // of currentVoice
  int16_t duration;
  int16_t direction;

  uint8_t take() { return text[pos++]; }
  uint8_t peek() const { return text[pos]; }
};

/// The state of the globals, and back.
Scan scanFromGlobals();
void publishScan(const Scan& s);
/// reportError for the character before pos (CMD_REPORTED); out of line, so Scan stays in registers.
int reportErrorAt(uint32_t pos, const char* message);
/// Runs an inline command from the table of the loop, on the globals: for the character in scanChar.
template <int (*command)(Scan&, uint8_t)>
int runOnGlobals() {
  Scan s = scanFromGlobals();
  int result = command(s, scanChar);
  interpretedChars += s.pos - scanPos;
  publishScan(s);
  return result;
}
