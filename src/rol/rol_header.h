// The ROL file header with the song settings, and the constants start-up puts into it.
#pragma once

#include <cstdint>

constexpr int ROL_HEADER_BYTES = 201;
constexpr int SIGNATURE_BYTES = 40;

/// The header's fields in file order; the writer packs them little-endian into 201 bytes.
struct RolHeader {
  int16_t majorVersion;          // 0
  int16_t minorVersion;          // 4
  char signature[SIGNATURE_BYTES];  // output name at 0, "Created by Scorix" at 12
  int16_t ticksPerBeat;          // 0: unset
  int16_t beatsPerMeasure;       // 0: unset
  int16_t editScaleY;            // 48
  int16_t editScaleX;            // 56
  uint8_t reserved52;
  uint8_t voiceMode;             // 0 percussive, 1 melodic, 2 melodic by assumption
  int16_t voiceLengths[11];
  uint8_t reserved76[68];
  uint8_t reserved144[38];
  char tempoTrackName[15];       // "Tempo"
  float basicTempo;              // beats per minute; 0: unset
};

extern RolHeader rolHeader;

/// True while the song is melodic, set so or by assumption: voices 10 and 11 are then not there.
inline bool melodicMode() { return rolHeader.voiceMode == 1 || rolHeader.voiceMode == 2; }

/// Fills the fields that are the same for every song; everything else becomes zero.
void initRolHeader();
