// Test support: the recording BuildListener.
#include "tests/support/recorded_reports.h"

#include "pipeline/diagnostics.h"

namespace {

// Collects a build's reports in one shared record that tests read afterwards. recordReports
// installs the callbacks and empties the record; from then on a new error replaces the previous
// one, while warnings and failures accumulate until clearReports.
RecordedReports recorded;

void textError(uint32_t position, const char* message) {
  recorded.hasError = true;
  recorded.errorText = message;
  recorded.errorPosition = position;
}

void measureWarning(uint32_t, const char* label, bool isLong) {
  recorded.warnings.push_back(std::string("Measure ") + label + (isLong ? " is long" : " is short"));
}

void voiceWarning(int, const char* message) { recorded.warnings.push_back(message); }

void failure(const char* message) { recorded.failures.push_back(message); }

void textWarning(TextWarning kind, uint32_t position, const char* detail) {
  recorded.textWarnings.push_back({kind, position, detail});
}

const BuildListener RECORDER = {.textError = textError,
                                .measureWarning = measureWarning,
                                .voiceWarning = voiceWarning,
                                .failure = failure,
                                .textWarning = textWarning};

}  // namespace

void recordReports() {
  buildListener = &RECORDER;
  clearReports();
}

void clearReports() { recorded = RecordedReports{}; }

// The reference is to the live record, so later reports and clearReports change what it shows.
const RecordedReports& reports() { return recorded; }

// The pointer belongs to the record's string and should not be kept past the next error or
// clearReports.
const char* recordedError() { return recorded.hasError ? recorded.errorText.c_str() : nullptr; }

uint32_t recordedErrorAt() { return recorded.errorPosition; }
