// The instrument names of a song checked against the bank it is played with: the one check and its
// words, for scorix-build and scorix-lsp alike.
#pragma once

#include <string>
#include <vector>

/// standard.bnk in the host folder (any letter case), the bank scorix-play takes in place of Scorix's
/// own when it stands beside the song; empty when there is none.
std::string bankBeside(const std::string& folder);

/// The bank that comes with Scorix, as scorix-play takes it: share/scorix/standard.bnk beside the
/// program's bin once installed; run from the build tree (a CMakeCache.txt beside the program), the
/// source tree's data/. Empty when the program's own folder is unknown.
std::string installedBankPath();

/// Where the bank of one build is looked for, and what was found there on first use.
struct BankCheck {
  std::string bankFile;  // the bank the user named; empty for the one scorix-play takes:
  std::string folder;    // standard.bnk, any letter case, in the .ROL's folder, else installedBankPath()
  bool looked = false;
  std::string path;      // the bank read; empty when none could be
  std::string tried;     // where it was looked for, for the warning when there is none
  std::vector<std::string> names;
};

/// What is wrong with an (I...) statement's instrument name (code page 437), in UTF-8: empty when the
/// bank holds it; "instrument 'X' is not in the bank B: the voice is silent" when it does not. When no
/// bank can be read, *noBank is set and the warning says so: it concerns the whole song, not the name.
/// The bank is found and read at the first call after check was set up.
std::string instrumentWarning(BankCheck& check, const char* name, bool* noBank);
