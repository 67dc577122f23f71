// Setting up a build for a file named on a command line.
#include "pipeline/batch_build.h"

#include <cstring>

#include "host/script_backend.h"
#include "shell/config.h"

namespace {

// Copies text into a configuration field.
void setField(char* field, const std::string& text) {
  std::memset(field, 0, CONFIG_FIELD_BYTES);
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

bool setUpBatchBuild(const std::string& path, const std::string& outputDir) {
  std::string name = path;
  std::string dir = ".";
  if (size_t slash = name.rfind('/'); slash != std::string::npos) {
    dir = slash == 0 ? "/" : name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  if (dir.size() > CONFIG_FIELD_BYTES - 2 || name.size() > CONFIG_FIELD_BYTES - 1 ||
      outputDir.size() > CONFIG_FIELD_BYTES - 2)
    return false;
  setField(config.inputDir, dir);
  setField(config.sourceName, name);
  setField(config.outputDir, outputDir);
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  return true;
}
