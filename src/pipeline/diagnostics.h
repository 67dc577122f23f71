// What a build reports besides the screen, for the batch compiler: errors, warnings, failures.
#pragma once

#include <cstdint>

/// Receivers of a build's reports; null members are skipped. The screen shows everything regardless.
struct BuildListener {
  void (*textError)(uint32_t position, const char* message);  // an error at a SourceBuffer position
  void (*measureWarning)(uint32_t labelPosition, const char* label, bool isLong);  // labelPosition: the
                                                               // M that set the label, 0 for none
  void (*voiceWarning)(int voiceNumber, int totalTicks);        // voice counted from 1
  void (*failure)(const char* message);                         // any other failure message
  void (*measureStart)(const char* label, int tick);            // an M command's label and the time,
                                                               // in ticks, of the measure it opens
};

/// The listener of the builds that follow; null (the default) for none.
extern const BuildListener* buildListener;

/// Hands a failure message (without its BEL) to the listener, if it takes failures.
inline void notifyFailure(const char* message) {
  if (buildListener && buildListener->failure) buildListener->failure(message);
}
/// Hands the writer's warning about a voice's total (voice counted from 1) to the listener.
inline void notifyVoiceWarning(int voiceNumber, int totalTicks) {
  if (buildListener && buildListener->voiceWarning) buildListener->voiceWarning(voiceNumber, totalTicks);
}
