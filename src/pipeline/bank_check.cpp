// installedBankPath, instrumentWarning: the bank found as scorix-play finds it, and its names.
#include "pipeline/bank_check.h"

#include <cstdint>

#include "host/cp437.h"
#include "host/files.h"
#include "host/programs.h"
#include "rol/bank.h"

namespace {

constexpr size_t PATH_BYTES = 4096;

// The names of the bank at path (a host path as it stands); false when it cannot be read or is none.
bool loadBank(const std::string& path, std::vector<std::string>* names) {
  HostFile* file = hostOpenHostPath(path.c_str(), FILE_READ_BINARY);
  if (!file) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  long got;
  while ((got = hostReadBytes(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  hostClose(file);
  return got == 0 && readBankNames(bytes.data(), bytes.size(), names);
}

void findBank(BankCheck& check) {
  check.looked = true;
  check.path.clear();
  if (!check.bankFile.empty()) {
    check.tried = check.bankFile;
    if (loadBank(check.bankFile, &check.names)) check.path = check.bankFile;
  } else {
    std::string beside = bankBeside(check.folder);
    std::string installed = installedBankPath();
    check.tried = "standard.bnk in " + (check.folder.empty() ? std::string(".") : check.folder) + ", " + installed;
    if (!beside.empty() && loadBank(beside, &check.names))
      check.path = beside;
    else if (!installed.empty() && loadBank(installed, &check.names))
      check.path = installed;
  }
  // A bank that is not there is no failure of the build: the message of a later one must not name it.
  hostClearFailure();
}

}  // namespace

std::string bankBeside(const std::string& folder) {
  char found[PATH_BYTES];
  if (!mapNameIn(folder.empty() ? "." : folder.c_str(), "standard.bnk", found, sizeof found)) return "";
  return hostPathExists(found) ? std::string(found) : std::string();
}

std::string installedBankPath() {
  char here[PATH_BYTES];
  if (!hostProgramFolder(here, sizeof here)) return "";
  if (hostPathExists((std::string(here) + "/CMakeCache.txt").c_str())) return SCORIX_SOURCE_BANK;
  return std::string(here) + "/../share/scorix/standard.bnk";
}

std::string instrumentWarning(BankCheck& check, const char* name, bool* noBank) {
  if (!check.looked) findBank(check);
  *noBank = check.path.empty();
  if (*noBank)
    return (check.bankFile.empty() ? "no instrument bank found (looked for " + check.tried + ")"
                                   : "cannot read the instrument bank " + check.tried) +
           ": instrument names are not checked";
  if (bankHasName(check.names, name)) return "";
  return "instrument '" + cp437TextToUtf8(name) + "' is not in the bank " + check.path + ": the voice is silent";
}
