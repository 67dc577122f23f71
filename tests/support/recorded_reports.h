// Test support: a BuildListener that records what a build reports, as scorix-build would receive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A warning of the text, as the batch compiler receives it.
struct TextWarningReport {
  int kind;  // a TextWarning
  uint32_t position;
  std::string detail;
  bool operator==(const TextWarningReport&) const = default;
};

/// What the builds since the last clearReports reported.
struct RecordedReports {
  bool hasError = false;
  std::string errorText;       // the last error in the text
  uint32_t errorPosition = 0;  // its SourceBuffer position
  std::vector<std::string> failures;
  std::vector<std::string> warnings;  // measure and voice warnings, as "Measure A is long", ...
  std::vector<TextWarningReport> textWarnings;
};

/// Installs the recording listener (until another is installed) and clears what it holds.
void recordReports();
/// Forgets everything recorded.
void clearReports();
/// What was recorded.
const RecordedReports& reports();
/// The last error's message, or null when the builds since clearReports had none.
const char* recordedError();
/// The SourceBuffer position of the last error (0 when there was none).
uint32_t recordedErrorAt();
