// The interpreter loop and the error display. (Being written: the loop and its table are still to come.)
#include "notation/interpreter.h"

#include "build/source_buffer.h"
#include "build/diagnostics.h"

uint32_t scanPos = 0;
uint8_t scanChar = 0;
int16_t currentVoice = 0;
uint32_t interpretedChars = 0;
uint32_t errorPosition = 0;
const char* errorText = nullptr;
const BuildListener* buildListener = nullptr;

uint8_t takeChar() {
  scanChar = scanPos <= sourceEnd ? sourceText[scanPos] : END_MARKER;
  ++scanPos;
  return scanChar;
}

uint8_t peekChar() { return scanPos <= sourceEnd ? sourceText[scanPos] : END_MARKER; }

void giveBack() { --scanPos; }

void recordError(const char* message) {
  errorPosition = scanPos - 1;
  errorText = message;
}

int reportError(const char* message) {
  recordError(message);
  return CMD_REPORTED;
}

int16_t runInterpreter(uint32_t, uint32_t) { return 0; }

int cmdVoice() { return CMD_OK; }
