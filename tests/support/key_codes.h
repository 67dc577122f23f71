// Test support: DOS keys as lists of codes, so that a table of cases can compare them.
#pragma once

#include <vector>

#include "host/keys.h"

/// The codes of a key, count of them: {} for no key, {c} for a character, {0, scan} for an extended key.
inline std::vector<int> codes(DosKey key) {
  std::vector<int> out;
  for (int i = 0; i < key.count; ++i) out.push_back(key.codes[i]);
  return out;
}
/// An extended key's codes.
inline std::vector<int> ext(int scan) { return {0, scan}; }
