// Setting up a build for a file named on a command line.
#include "pipeline/batch_build.h"

#include <cstring>

#include "host/script_backend.h"
#include "pipeline/build_song.h"
#include "shell/config.h"

namespace {

std::string literalSource;     // what literalPaths points at
std::string literalOutputDir;

// Copies text into a configuration field.
void setField(char* field, const std::string& text) {
  std::memset(field, 0, CONFIG_FIELD_BYTES);
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

bool setUpBatchBuild(const std::string& path, const std::string& outputDir, const std::string& stdinName) {
  size_t slash = path.rfind('/');
  std::string name = path == "-" ? stdinName : slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > CONFIG_FIELD_BYTES - 1) return false;
  setField(config.sourceName, name);
  // The configuration's DOS paths stay as they were: the literal paths stand in for them.
  literalSource = path;
  literalOutputDir = outputDir;
  literalPaths = LiteralPaths{literalSource.c_str(), literalOutputDir.c_str()};
  scriptBackendInstall();
  scriptSetAutoAnswer(true);
  return true;
}
