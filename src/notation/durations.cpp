// Durations, rests and articulation: the current duration and the placing of notes.
#include "notation/durations.h"

#include "build/duration_scale.h"
#include "notation/interpreter.h"
#include "notation/voice_tracks.h"

int16_t currentDuration = 0;

namespace {

constexpr int16_t APOSTROPHE_SILENCE = 1;
constexpr int16_t QUOTE_SILENCE = 2;

int16_t dotted(int16_t ticks) { return wrap16(wrap16(ticks * 3) / 2); }
int16_t triplet(int16_t ticks) { return wrap16(wrap16(ticks * 2) / 3); }

int appendOrReport(int16_t note, int16_t ticks) {
  return appendNote(currentVoice, uint16_t(note), ticks) ? CMD_OK : reportError("Too many notes");
}

// The note sounds for what the silence leaves; a silence longer than the whole note takes all of it.
int placeArticulated(int16_t n, int16_t sounding, int16_t silence) {
  if (sounding < 0) {
    sounding = 0;
    silence = currentDuration;
  }
  int result = appendOrReport(n, sounding);
  if (result != CMD_OK) return result;
  return appendOrReport(0, silence);
}

}  // namespace

int placeNote(int16_t n) {
  int16_t d = currentDuration;
  switch (peekChar()) {
  case '\'':
    takeChar();
    return placeArticulated(n, wrap16(d - APOSTROPHE_SILENCE), APOSTROPHE_SILENCE);
  case '"':
    takeChar();
    return placeArticulated(n, wrap16(d - QUOTE_SILENCE), QUOTE_SILENCE);
  case ',':
    takeChar();
    return placeArticulated(n, int16_t(d / 2), int16_t(d / 2));
  case '~': {
    takeChar();
    const VoiceTrack& track = voiceTracks[currentVoice];
    if (track.noteEnd != track.notes && track.noteEnd[-1].noteNumber == uint16_t(n)) {
      extendLastEvent(currentVoice, d);
      return CMD_OK;
    }
    return appendOrReport(n, d);
  }
  default:
    return appendOrReport(n, d);
  }
}

int cmdDurationLetter() {
  currentDuration = durationScale[durationRow(scanChar)].ticks;
  uint8_t next = peekChar();
  if (next == '.') {
    takeChar();
    currentDuration = dotted(currentDuration);
  } else if (next == ':') {
    takeChar();
    currentDuration = triplet(currentDuration);
    if (peekChar() == '.') {
      takeChar();
      currentDuration = dotted(currentDuration);
    }
  }
  return CMD_OK;
}

int cmdRest() {
  return appendRest(currentVoice, currentDuration) ? CMD_OK : reportError("Too many notes");
}
