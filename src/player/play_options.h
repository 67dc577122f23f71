// Reading the player's bar and voice arguments.
#pragma once

#include <string>

/// The voices of a list such as "1,3" as bits (bit 0 = voice 1); voices are 1 to 11, A and B standing
/// for 10 and 11 as in the notation. False when the list holds anything else or is empty.
bool parseVoiceList(const std::string& text, unsigned& voices);

/// A bar number from 1 (decimal digits only); false for anything else, such as a measure label.
bool parseBarNumber(const std::string& text, int& bar);

/// Minutes and seconds, "m:ss", of a time in seconds (cut to whole seconds).
std::string clockText(double seconds);
