// What a build reports besides the screen, for the batch compiler and the tests: errors, warnings,
// failures.
#pragma once

#include <cstdint>

/// Mistakes in a text that build a song all the same; only the batch compiler reports them (the menu's
/// build installs no listener, so the screen never shows one).
enum TextWarning : int {
  WARN_NO_DIRECTION,  // a digit note before any * or @: it sounds the base degree, whatever the digit
  WARN_NO_DURATION,   // a note before any duration letter: it lasts 0 ticks
  WARN_RUN_IN_LABEL,  // a measure label that ran into notation up to the line end (M1Q1155)
  WARN_IGNORED_BYTE,  // a byte 128..255 outside a comment: the interpreter passes over it
  WARN_NOT_A_NUMBER,  // a number with no digit in its text, read as 0
  WARN_CLAMPED,       // a volume, pitch or tempo outside its range, clamped
  WARN_KEY_COUNT,     // K followed by a count of sharps or flats it does not take
  TEXT_WARNING_COUNT
};

/// Receivers of a build's reports; null members are skipped, so a listener sets only those it takes
/// and a new kind of report is one more member. The screen shows everything regardless.
struct BuildListener {
  // An error at a SourceBuffer position.
  void (*textError)(uint32_t position, const char* message) = nullptr;
  // labelPosition: the M that set the label, 0 for none.
  void (*measureWarning)(uint32_t labelPosition, const char* label, bool isLong) = nullptr;
  // Voice counted from 1; the message as the screen shows it after "Warning!! ".
  void (*voiceWarning)(int voiceNumber, const char* message) = nullptr;
  void (*failure)(const char* message) = nullptr;  // any other failure message
  // detail: the text at fault or the values involved (may be empty); called again for every pass of a
  // repeat and every voice a statement names, so the receiver decides what it shows once.
  void (*textWarning)(TextWarning kind, uint32_t position, const char* detail) = nullptr;
  void (*instrumentNamed)(uint32_t position, const char* name) = nullptr;  // an (I...) statement's name
  // Around the run of a part by R at repeatPosition: entering true before it, false after it.
  void (*repeat)(uint32_t repeatPosition, char part, bool entering) = nullptr;
  // An M command's label and the time, in ticks, of the measure it opens.
  void (*measureStart)(const char* label, int tick) = nullptr;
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
/// Hands a warning of the text to the listener. Cold: the callers test for the rare case first.
[[gnu::cold]] void notifyTextWarning(TextWarning kind, uint32_t position, const char* detail = "");
/// Hands an (I...) statement's instrument name, at the statement's last character, to the listener.
void notifyInstrumentNamed(uint32_t position, const char* name);
/// Tells the listener that the part R names at repeatPosition starts (entering) or has ended.
void notifyRepeat(uint32_t repeatPosition, char part, bool entering);
