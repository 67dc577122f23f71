// The instrument names of an AdLib bank (.BNK), read as AdPlug reads them, for checking a song's names.
#include "rol/bank.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t HEADER_BYTES = 28;
constexpr size_t NAME_ENTRY_BYTES = 12;  // index (2), used flag (1), name (9, NUL-ended)
constexpr size_t NAME_FIELD_BYTES = 9;

uint32_t getU16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t getU32(const unsigned char* p) { return getU16(p) | getU16(p + 2) << 16; }

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

bool readBankNames(const unsigned char* data, size_t size, std::vector<std::string>* names) {
  names->clear();
  if (size < HEADER_BYTES || std::memcmp(data + 2, "ADLIB-", 6) != 0) return false;
  uint32_t used = getU16(data + 8);
  uint32_t namesAt = getU32(data + 12);
  if (namesAt > size || (size - namesAt) / NAME_ENTRY_BYTES < used) return false;
  for (uint32_t i = 0; i < used; ++i) {
    const char* field = reinterpret_cast<const char*>(data + namesAt + i * NAME_ENTRY_BYTES + 3);
    names->push_back(lowered(std::string(field, strnlen(field, NAME_FIELD_BYTES - 1))));
  }
  return true;
}

// AdPlug finds a name by a binary search of the list, which a bank keeps sorted ignoring case; in a
// list that is not, it misses names as this search does.
bool bankHasName(const std::vector<std::string>& names, const char* name) {
  return std::binary_search(names.begin(), names.end(), lowered(name));
}
