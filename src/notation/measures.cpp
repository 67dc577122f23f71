// Measures, parts and repeats: the bar line with its length check, labels, | P R.
#include "notation/measures.h"

#include <cstring>

#include "pipeline/diagnostics.h"
#include "pipeline/source_buffer.h"
#include "host/console.h"
#include "notation/interpreter.h"
#include "notation/pitch.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"

char measureLabel[MEASURE_LABEL_BYTES];
uint32_t measureLabelPosition = 0;
int16_t warningRow = 0;
int16_t warningColumn = 1;
PartEntry partTable[PART_COUNT];
int16_t currentPart = -1;
uint32_t barsClosed = 0;

namespace {

constexpr int16_t LAST_WARNING_ROW = 20;
constexpr int16_t SECOND_WARNING_COLUMN = 35;

// Warnings run down column 1 and then column 35, whose 20 rows are used again and again.
void warnMeasure(bool isLong) {
  ++warningRow;
  conGotoXY(warningColumn, warningRow);
  if (warningRow == LAST_WARNING_ROW) {
    warningRow = 0;
    warningColumn = SECOND_WARNING_COLUMN;
  }
  conPrintf("Warning! Measure %s is %s\r\n", measureLabel, isLong ? "long" : "short");
  notifyMeasureWarning(measureLabelPosition, measureLabel, isLong);
}

// A numbered label with a duration, rest, direction or voice behind its number (1Q1155) reads as a bar
// whose space was forgotten; when nothing follows it on its line, its notes are gone without a word.
// The offset of the first such character in the label, 0 for a label that does not run on.
int runInAt(const char* label) {
  const char* p = label;
  if (*p < '0' || *p > '9') return 0;
  while (*p >= '0' && *p <= '9') ++p;
  for (; *p; ++p)
    if (std::strchr("WHQISTX$*@+-V'\",~", *p)) return int(p - label);
  return 0;
}

}  // namespace

int closeMeasure() {
  uint16_t expected =
      uint16_t(uint32_t(uint16_t(rolHeader.ticksPerBeat)) * uint16_t(rolHeader.beatsPerMeasure));
  for (int k = 0; k < 7; ++k) measureAccidentals[k] = keySignature[k];
  currentVoice = 0;

  int16_t longest = longestMeasure();
  if (longest == 0) return 1;  // nothing written since the last bar: no check, no time
  if (expected != 0 && longest != expected) warnMeasure(longest > expected);

  for (int v = 0; v < VOICE_COUNT; ++v) {
    VoiceTrack& track = voiceTracks[v];
    if (track.measureTicks < longest && !appendRest(v, wrap16(longest - track.measureTicks)))
      return 0;
    track.measureTicks = 0;
    advanceBaseTicks(v, longest);
  }
  ++barsClosed;
  return 1;
}

int cmdMeasure() {
  uint32_t position = scanPos - 1;
  if (!closeMeasure()) return reportError("Too many notes");

  // The label runs to a space or line end, which it swallows, or to the end of the text; what does
  // not fit the buffer is read over and dropped.
  int length = 0;
  while (scanPos < sourceEnd) {
    uint8_t c = takeChar();
    if (c == ' ' || c == LINE_END) break;
    if (length < MEASURE_LABEL_BYTES - 1) measureLabel[length++] = char(c);
  }
  measureLabel[length] = 0;
  measureLabelPosition = position;
  if (scanChar != ' ') {
    if (int at = runInAt(measureLabel))
      notifyTextWarning(WARN_RUN_IN_LABEL, position + 1 + uint32_t(at), measureLabel);
  }
  if (buildListener && buildListener->measureStart)
    buildListener->measureStart(measureLabel, uint16_t(voiceTracks[0].baseTicks));
  return CMD_OK;
}

int cmdBeatsPerMeasure() {
  uint8_t c = takeChar();
  if (rolHeader.beatsPerMeasure != 0) return reportError("Beats per measure already assigned");
  if (c < '1' || c > '8') return reportError("Beats per measure out of range or invalid");
  rolHeader.beatsPerMeasure = int16_t(c - '0');
  return CMD_OK;
}

int cmdPart() {
  int32_t position = int32_t(scanPos - 1);
  uint8_t c = takeChar();
  // The open part ends here even when the letter turns out to be wrong.
  if (currentPart != -1) partTable[currentPart].end = position;
  if (c < 'A' || c > 'Z') return CMD_FAILED;
  currentPart = int16_t(c - 'A');
  partTable[currentPart].start = int32_t(scanPos);
  return CMD_OK;
}

int cmdRepeat() {
  uint32_t position = scanPos - 1;
  if (!closeMeasure()) return reportError("Too many notes");
  uint8_t c = takeChar();
  if (c < 'A' || c > 'Z') return CMD_FAILED;
  PartEntry part = partTable[c - 'A'];
  // A part still open, or opened again, could reach the repeat that names it.
  if (part.start == NO_POSITION || part.end == NO_POSITION || part.start > part.end) return CMD_FAILED;
  notifyRepeat(position, char(c), true);
  int16_t result = runInterpreter(uint32_t(part.start), uint32_t(part.end));
  notifyRepeat(position, char(c), false);
  return result == 0 ? CMD_OK : CMD_REPORTED;
}
