// The words of the warnings of a text, the same in scorix-build and scorix-lsp.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/diagnostics.h"

/// The message of a warning of the text at a SourceBuffer position (read for an ignored byte) with
/// the detail the build handed on (code page 437), in UTF-8. Which of the repeated ones to show is
/// the receiver's choice.
std::string textWarningText(TextWarning kind, uint32_t position, const char* detail);
