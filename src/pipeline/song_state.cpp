// resetSongState: a build never depends on the build before it.
#include "pipeline/song_state.h"

#include <cstring>

#include "pipeline/duration_scale.h"
#include "notation/durations.h"
#include "notation/interpreter.h"
#include "notation/measures.h"
#include "notation/pitch.h"
#include "notation/voice_tracks.h"
#include "rol/rol_header.h"

// Returns the state that builds share to its starting values and derives the letters' ticks from
// the loading pass's counts, so it must run after loading and before interpretation.
void resetSongState() {
  resetEventLists();
  for (int k = 0; k < 7; ++k) keySignature[k] = measureAccidentals[k] = 0;
  rolHeader.voiceMode = 2;
  warningRow = 0;
  warningColumn = 1;
  tempoCount = 0;
  tempoHead = tempoTail = nullptr;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    VoiceTrack& track = voiceTracks[v];
    track.measureTicks = 0;
    track.baseTicks = 0;
    track.degreeShift = 0;
    track.timeOverflow = false;
    // strcpy checks no length: each name must fit its track's buffer, terminator included.
    std::strcpy(track.defaultInstrument, MELODIC_DEFAULT_INSTRUMENTS[v]);
  }
  for (PartEntry& part : partTable) part = PartEntry{NO_POSITION, NO_POSITION};
  rolHeader.ticksPerBeat = 0;
  rolHeader.beatsPerMeasure = 0;
  // Loading zeroed the ticks, so letters finer than the finest used stay 0: plain Q gives W 4, H
  // 2, Q 1.
  computeDurationScale();
  currentPart = -1;
  barsClosed = 0;
  currentVoice = 0;
  scanPos = 0;

  // The settings a build would otherwise inherit from the build before it.
  digitDirection = 0;
  currentDuration = 0;
  transposition = 0;
  // The terminator alone empties the label.
  measureLabel[0] = 0;
  measureLabelPosition = 0;
  rolHeader.basicTempo = 0.0f;
  interpretedChars = 0;
}
