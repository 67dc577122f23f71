// The least a build can cost as a program: it reads the source and writes a file of the .ROL file's
// size the way scorix-build does (a temporary file beside the target, renamed over it), with nothing
// worked out in between. Started beside scorix-build and cat by the benchmark script.
//
//   write_floor SOURCE TARGET BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_floor SOURCE TARGET BYTES\n");
    return 2;
  }
  std::vector<char> bytes(std::strtoul(argv[3], nullptr, 10));
  int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  char block[1 << 16];
  while (read(in, block, sizeof block) > 0) {
  }
  close(in);
  std::string temporary = std::string(argv[2]) + ".floor";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  bool written = write(out, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  if (close(out) != 0 || !written || rename(temporary.c_str(), argv[2]) != 0) return 1;
  return 0;
}
