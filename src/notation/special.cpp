// Special functions: (I...), (V...), (P...) and (M=...) statements.
#include "notation/special.h"

#include <cstring>

#include "pipeline/diagnostics.h"
#include "pipeline/source_buffer.h"
#include "notation/interpreter.h"
#include "notation/pitch.h"
#include "notation/tempo.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"
#include "shell/ui.h"

bool selectedVoices[11];
char specialOperator = 0;
char voiceListText[ARGUMENT_BYTES];
char valueText[ARGUMENT_BYTES];

namespace {

constexpr int MAX_INSTRUMENT_NAME = 8;

// Lengths kept beside the texts: a NUL in the source is a character like any other and ends neither.
int voiceListLength = 0;
int valueLength = 0;

bool endsVoiceList(uint8_t c) { return c == '=' || c == '+' || c == '-' || c == ')'; }

// Collects characters into text up to a line end or a character that endsHere accepts, which is
// taken and returned in *stop. The end of the text stops the reader like a line end. False when a
// 31st character comes: it is taken, so an error marker stands under it.
bool collect(char* text, int* length, bool (*endsHere)(uint8_t), uint8_t* stop) {
  *length = 0;
  for (;;) {
    bool atEnd = scanPos >= sourceEnd;
    uint8_t c = takeChar();
    if (atEnd || c == LINE_END || endsHere(c)) {
      *stop = atEnd ? LINE_END : c;
      text[*length] = 0;
      return true;
    }
    if (*length == ARGUMENT_BYTES - 1) {
      text[*length] = 0;
      return false;
    }
    text[(*length)++] = char(c);
  }
}

bool holdsDigit(const char* text) {
  for (; *text; ++text)
    if (*text >= '0' && *text <= '9') return true;
  return false;
}

// The selection of a voice list that holds something (CmdResult).
int selectListedVoices() {
  for (int k = 0; k < voiceListLength; ++k) {
    int16_t digit = hexDigit(uint8_t(voiceListText[k]));
    int index = digit - 1;
    if (digit < 0 || index > 10) return reportError("Invalid voice specification in statement");
    if (index == -1) {
      for (bool& flag : selectedVoices) flag = true;
      return CMD_OK;  // 0 means every voice: what follows it is never looked at
    }
    if (melodicMode() && index > 8)
      return reportError("Invalid voice specifier - mode is (assumed?) melodic");
    selectedVoices[index] = true;
  }
  return CMD_OK;
}

int instrumentStatement() {
  int read = readSpecialArguments();
  if (read != CMD_OK) return read;
  int16_t time = voiceTime(currentVoice);
  if (specialOperator != '=') return reportError("Invalid operator in instrument statement");
  if (valueLength == 0) return reportError("No instrument specified");
  if (valueLength > MAX_INSTRUMENT_NAME) return reportError("Instrument name too long");
  notifyInstrumentNamed(scanPos - 1, valueText);
  for (int v = 0; v < VOICE_COUNT; ++v)
    if (selectedVoices[v] && !setInstrumentAt(v, valueText, time)) return CMD_REPORTED;
  return CMD_OK;
}

// Volume and pitch differ only in their list: set gives the set-at-time rule, last the value in force.
int levelStatement(int (*set)(int, float, int16_t), float (*last)(int)) {
  int read = readSpecialArguments();
  if (read != CMD_OK) return read;
  float amount = decimalToFloat(valueText);
  if (amount == 0.0f && !holdsDigit(valueText)) warnHere(WARN_NOT_A_NUMBER, valueText);
  int16_t time = voiceTime(currentVoice);
  if (specialOperator == '-') amount = -amount;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    if (!selectedVoices[v]) continue;
    float value = specialOperator == '=' ? amount : last(v) + amount;
    if (!set(v, value, time)) return CMD_REPORTED;
    // A step past the end of the range stops there, as meant; a value written outside it is a mistake.
    if (specialOperator == '=' && last(v) != value) [[unlikely]]
      warnClamped(value, last(v));
  }
  return CMD_OK;
}

int modeStatement() {
  if (takeChar() != '=') return reportError("Expected '='");
  uint8_t mode = takeChar();
  if (mode == 'P') {
    // Copied before the bracket is checked: a statement that is not closed has still changed them.
    for (int v = 0; v < VOICE_COUNT; ++v)
      std::strcpy(voiceTracks[v].defaultInstrument, PERCUSSIVE_DEFAULT_INSTRUMENTS[v]);
  } else if (mode != 'M') {
    return reportError("Expected (M)elodic or (P)ercussive");
  }
  if (takeChar() != ')') return reportError("Special function not closed");
  rolHeader.voiceMode = mode == 'M' ? 1 : 0;
  return CMD_OK;
}

}  // namespace

int readSpecialArguments() {
  uint8_t stop = 0;
  if (!collect(voiceListText, &voiceListLength, endsVoiceList, &stop))
    return reportError("Argument too long");
  if (stop == ')' || stop == LINE_END) return reportError("Missing argument");
  specialOperator = char(stop);
  if (!collect(valueText, &valueLength, [](uint8_t c) { return c == ')'; }, &stop))
    return reportError("Argument too long");
  if (stop == LINE_END) return reportError("Incomplete special function");

  for (bool& flag : selectedVoices) flag = false;
  if (voiceListLength != 0) return selectListedVoices();
  selectedVoices[currentVoice] = true;
  pressAnyKey();
  return CMD_OK;
}

int cmdSpecial() {
  switch (takeChar()) {
  case 'I': return instrumentStatement();
  case 'V': return levelStatement(setVolumeAt, lastVolume);
  case 'P': return levelStatement(setPitchAt, lastPitch);
  case 'M': return modeStatement();
  default: break;
  }
  // This message stands alone on row 20: no line, no marker.
  showAt(1, 20, "Not a special function");
  recordError("Not a special function");
  return CMD_REPORTED;
}
