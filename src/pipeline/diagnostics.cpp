// The listener of a build's reports, and the calls that hand each report on.
#include "pipeline/diagnostics.h"

// Each notify call passes its arguments on unchanged to one member of the listener set here, and
// does nothing when the listener or that member is null, so callers can report without checking.
// The pointer is not owned and is read anew at each report, so the listener must outlive its use.
const BuildListener* buildListener = nullptr;

void notifyTextError(uint32_t position, const char* message) {
  if (buildListener && buildListener->textError) buildListener->textError(position, message);
}

void notifyMeasureWarning(uint32_t labelPosition, const char* label, bool isLong) {
  if (buildListener && buildListener->measureWarning)
    buildListener->measureWarning(labelPosition, label, isLong);
}

void notifyVoiceWarning(int voiceNumber, const char* message) {
  if (buildListener && buildListener->voiceWarning) buildListener->voiceWarning(voiceNumber, message);
}

void notifyFailure(const char* message) {
  if (buildListener && buildListener->failure) buildListener->failure(message);
}

void notifyTextWarning(TextWarning kind, uint32_t position, const char* detail) {
  // detail goes on as a bare pointer, uncopied.
  if (buildListener && buildListener->textWarning) buildListener->textWarning(kind, position, detail);
}

void notifyInstrumentNamed(uint32_t position, const char* name) {
  if (buildListener && buildListener->instrumentNamed) buildListener->instrumentNamed(position, name);
}

void notifyRepeat(uint32_t repeatPosition, char part, bool entering) {
  // The receiver runs before this returns, so reports made between the two calls arrive between
  // them.
  if (buildListener && buildListener->repeat) buildListener->repeat(repeatPosition, part, entering);
}
