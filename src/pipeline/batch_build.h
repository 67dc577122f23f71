// The menu's build, set up for a file named on a command line: the programs' one way into it.
#pragma once

#include <string>

/// Points the configuration at path (its folder as input directory, its name as source name) and
/// at outputDir, and answers every key of the coming build at once on the script backend. False,
/// with nothing changed, when a part does not fit its field (directories 126 characters, names 127).
bool setUpBatchBuild(const std::string& path, const std::string& outputDir);
