// Notes and pitch: degrees, accidentals, key signature, transposition and scale shift.
#include "notation/pitch.h"

#include "pipeline/diagnostics.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

const int16_t SHARP_ORDER[7] = {3, 0, 4, 1, 5, 2, 6};
const int16_t FLAT_ORDER[7] = {6, 2, 5, 1, 4, 0, 3};
int16_t digitDirection = 0;
int16_t transposition = 0;
int16_t keySignature[7];
int16_t measureAccidentals[7];

namespace {

int transpose(int sign) {
  int16_t digit = hexDigit(takeChar());
  if (digit < 0) {
    giveBack();
    return CMD_FAILED;
  }
  transposition = int16_t(sign * digit);
  return CMD_OK;
}

}  // namespace

int cmdKey() {
  for (int k = 0; k < 7; ++k) keySignature[k] = measureAccidentals[k] = 0;
  uint8_t count = takeChar();
  if (count < '0' || count > '7') {
    giveBack();  // a key without sharps or flats; the character is the next command
    // K9# reads as K and the note 9: a count the key cannot take, as its sharp or flat behind shows.
    uint8_t behind = scanPos + 1 <= sourceEnd ? sourceText[scanPos + 1] : END_MARKER;
    if (count == '8' || count == '9' || (hexDigit(count) >= 0 && (behind == '#' || behind == '&'))) {
      const char detail[] = {char(count), 0};
      notifyTextWarning(WARN_KEY_COUNT, scanPos, detail);
    }
    return CMD_OK;
  }
  uint8_t kind = takeChar();
  if (kind != '#' && kind != '&') return CMD_FAILED;
  const int16_t* order = kind == '#' ? SHARP_ORDER : FLAT_ORDER;
  for (int i = 0; i < count - '0'; ++i) keySignature[order[i]] = kind == '#' ? 1 : -1;
  return CMD_OK;
}

int cmdTransposeDown() { return transpose(-1); }
int cmdTransposeUp() { return transpose(1); }

int cmdScaleShift() {
  uint8_t sign = takeChar();
  if (sign != '+' && sign != '-') return CMD_FAILED;
  int16_t digit = hexDigit(takeChar());
  if (digit < 0) return CMD_FAILED;
  voiceTracks[currentVoice].degreeShift = sign == '+' ? digit : int16_t(-digit);
  return CMD_OK;
}
