// A look at the interpreter's state around the commands it takes, for an editor asking what a place of
// the text does. Off (null) in every build but the language server's.
#pragma once

#include <cstdint>

/// Called around the commands the loop takes through its table; the state to look at is the globals
/// (scanPos, currentVoice, voiceTracks, partTable, barsClosed, ...).
struct CommandProbe {
  /// Commands starting in first..last (SourceBuffer positions) all go through the table, the ones
  /// the loop would otherwise run inline (notes, durations, rests, voices) included; first > last for
  /// none. Elsewhere only the commands of the table are seen, which keeps the build fast.
  uint32_t first, last;
  void (*before)(uint32_t position);  // the command character at position is about to run
  void (*after)(uint32_t position);   // it ran and succeeded; scanPos is just past what it read
};

/// The probe of the builds that follow; null (the default) for none.
extern const CommandProbe* commandProbe;
