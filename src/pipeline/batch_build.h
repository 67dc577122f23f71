// The menu's build, set up for a file named on a command line: the programs' one way into it.
#pragma once

#include <string>

/// Points the coming build at path and outputDir, both host paths taken as they stand (see
/// literalPaths; "-" for standard input, whose song is called stdinName), gives the source name
/// field path's name, and answers every key of the build at once on the script backend. False, with
/// nothing changed, when the name does not fit its field (127 characters).
bool setUpBatchBuild(const std::string& path, const std::string& outputDir,
                     const std::string& stdinName = "");
