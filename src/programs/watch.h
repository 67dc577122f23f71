// scorix-build --watch: build a file at once and again on every save, optionally playing each result.
#pragma once

#include <string>

/// What the watch loop needs of the batch compiler: one build of path, true when its .ROL was
/// written, the path of that .ROL in rolPath.
using WatchBuild = bool (*)(const char* path, std::string& rolPath);

/// How to watch.
struct WatchOptions {
  bool play = false;     // restart scorix-play on the .ROL after every build that wrote one
  std::string from;      // scorix-play's --from for those runs; empty: from the start
};

/// Builds path now and after every change to it (inotify on its folder, so a save by rename, a file
/// that is gone for a moment and a failing build are all survived) until SIGINT, SIGTERM or SIGHUP.
/// Each build is announced with a time stamp; on a terminal the screen is cleared before it.
/// Returns the exit status: 0 after Ctrl+C, 1 when the folder cannot be watched.
int watchFile(const char* path, const WatchOptions& options, WatchBuild build);
