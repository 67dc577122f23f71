// The configuration record, tonix.cfg, the defaults screens and joinPath.
#include "shell/config.h"

#include <cstring>

ConfigRecord config;

char* joinPath(char* directory, const char* name, char* output, size_t outputSize) {
  if (outputSize == 0) return output;
  if (*directory == 0 || std::strchr(name, '\\') != nullptr) {
    std::strncpy(output, name, outputSize - 1);
    output[outputSize - 1] = 0;
    return output;
  }
  size_t dirLen = std::strlen(directory);
  if (directory[dirLen - 1] != '\\' && dirLen < CONFIG_FIELD_BYTES - 1) {
    directory[dirLen++] = '\\';
    directory[dirLen] = 0;
  }
  size_t n = 0;
  for (const char* p = directory; *p && n + 1 < outputSize; ++p) output[n++] = *p;
  for (const char* p = name; *p && n + 1 < outputSize; ++p) output[n++] = *p;
  output[n] = 0;
  return output;
}
