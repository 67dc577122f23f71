// What a build reports besides the screen, for the batch compiler and the tests: errors, warnings,
// failures.
#pragma once

#include <cstdint>

/// Receivers of a build's reports; null members are skipped, so a listener sets only those it takes
/// and a new kind of report is one more member. The screen shows everything regardless.
struct BuildListener {
  void (*textError)(uint32_t position, const char* message);  // an error at a SourceBuffer position
  void (*measureWarning)(uint32_t labelPosition, const char* label, bool isLong);  // labelPosition: the
                                                               // M that set the label, 0 for none
  void (*voiceWarning)(int voiceNumber, const char* message);  // voice counted from 1; the message
                                                               // as the screen shows it after "Warning!! "
  void (*failure)(const char* message);                        // any other failure message
};

/// The listener of the builds that follow; null (the default) for none.
extern const BuildListener* buildListener;

/// Hands an error in the text, at a SourceBuffer position, to the listener.
void notifyTextError(uint32_t position, const char* message);
/// Hands a measure warning to the listener.
void notifyMeasureWarning(uint32_t labelPosition, const char* label, bool isLong);
/// Hands the writer's warning about a voice's total (voice counted from 1) to the listener.
void notifyVoiceWarning(int voiceNumber, const char* message);
/// Hands a failure message (without its BEL) to the listener.
void notifyFailure(const char* message);
