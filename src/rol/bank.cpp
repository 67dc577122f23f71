// The instrument names of an AdLib bank (.BNK), read as AdPlug reads them, for checking a song's names.
#include "rol/bank.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t HEADER_BYTES = 28;
constexpr size_t NAME_ENTRY_BYTES = 12;  // index (2), used flag (1), name (9, NUL-ended)
constexpr size_t NAME_FIELD_BYTES = 9;

uint32_t getU16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t getU32(const unsigned char* p) { return getU16(p) | getU16(p + 2) << 16; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool readBankNames(const unsigned char* data, size_t size, std::vector<std::string>* names) {
  names->clear();
  if (size < HEADER_BYTES || std::memcmp(data + 2, "ADLIB-", 6) != 0) return false;
  uint32_t used = getU16(data + 8);
  uint32_t namesAt = getU32(data + 12);
  if (namesAt > size || (size - namesAt) / NAME_ENTRY_BYTES < used) return false;
  for (uint32_t i = 0; i < used; ++i) {
    const char* field = reinterpret_cast<const char*>(data + namesAt + i * NAME_ENTRY_BYTES + 3);
    names->emplace_back(field, strnlen(field, NAME_FIELD_BYTES - 1));
  }
  return true;
}

bool bankHasName(const std::vector<std::string>& names, const char* name) {
  for (const std::string& entry : names) {
    size_t i = 0;
    while (i < entry.size() && name[i] && lower(entry[i]) == lower(name[i])) ++i;
    if (i == entry.size() && name[i] == 0) return true;
  }
  return false;
}
