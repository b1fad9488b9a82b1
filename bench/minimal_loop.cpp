// minimal_loop FOLDER: the least program that shows the titles of a folder, for the benchmarks
// to start as they start the selector: one pass over the folder's entries, then each listed
// file opened, the bytes of its title read, closed; it writes what it read and ends.
#include <cstdio>

#include "bench/minimal_loop.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_loop FOLDER\n");
    return 2;
  }
  std::printf("%zu bytes of titles read\n", kvbench::MinimalLoop(argv[1]));
  std::fflush(stdout);
  return 0;
}
