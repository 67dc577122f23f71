// Test support: a temporary directory tree of real files, entered as the current directory.
#pragma once

#include <string>

/// Makes a fresh directory under /tmp and enters it; the destructor leaves it (back to the directory
/// it came from) and removes it with everything in it.
class TempTree {
public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  /// The absolute path of the tree.
  const std::string& root() const { return root_; }
  /// Writes a file at a path relative to the tree, making its directories; returns its absolute path.
  std::string put(const std::string& relative, const std::string& text, bool executable = false);
  /// Writes a /bin/sh script (the text after its first line) and makes it executable.
  std::string script(const std::string& relative, const std::string& body);
  /// The whole content of a file relative to the tree; empty when it cannot be read.
  std::string read(const std::string& relative) const;
  /// True when the path relative to the tree exists.
  bool exists(const std::string& relative) const;
  /// Enters a directory relative to the tree ("" for the tree itself).
  void enter(const std::string& relative);

private:
  std::string root_;
  std::string oldCwd_;
};
