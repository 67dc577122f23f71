// Test support: TempTree.
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// Creates a uniquely named directory and enters it, remembering where the process was. The current
// directory belongs to the whole process, so trees alive at the same time must be destroyed in
// reverse order. mkdtemp fills in the name inside pattern, which is why root_ is set after it.
TempTree::TempTree() {
  char pattern[] = "/tmp/scorix-test-XXXXXX";
  if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp failed";
  root_ = pattern;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
  enter("");
}

TempTree::~TempTree() {
  // Leaves before removing the tree. oldCwd_ is empty when getcwd failed, and then there is
  // nowhere to return to.
  if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd_;
  std::string command = "rm -rf '" + root_ + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root_;
}

std::string TempTree::put(const std::string& relative, const std::string& text, bool executable) {
  std::string path = root_ + "/" + relative;
  // Makes each parent in turn, starting past the root's own slash: "a/b/c.txt" makes a, then a/b.
  // mkdir failing on an existing directory is harmless.
  for (size_t slash = path.find('/', root_.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  std::ofstream(path, std::ios::binary) << text;
  // Sets the mode explicitly, whatever the umask or an earlier file left.
  chmod(path.c_str(), executable ? 0755 : 0644);
  return path;
}

std::string TempTree::script(const std::string& relative, const std::string& body) {
  return put(relative, "#!/bin/sh\n" + body, true);
}

std::string TempTree::read(const std::string& relative) const {
  std::ifstream in(root_ + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempTree::exists(const std::string& relative) const {
  return access((root_ + "/" + relative).c_str(), F_OK) == 0;
}

void TempTree::enter(const std::string& relative) {
  std::string path = root_ + "/" + relative;
  if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
}
