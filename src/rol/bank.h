// The instrument names of an AdLib bank (.BNK), read as AdPlug reads them, for checking a song's names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The names of the bank in data (size bytes), as AdPlug's ROL loader reads them: the used entries of
/// the name list in their order, each up to 8 characters, in lower case. False when data is no bank
/// AdPlug would read.
bool readBankNames(const unsigned char* data, size_t size, std::vector<std::string>* names);
/// True when name (an instrument statement's text) is one of names (as readBankNames gives them),
/// letter case ignored, as AdPlug matches it.
bool bankHasName(const std::vector<std::string>& names, const char* name);
