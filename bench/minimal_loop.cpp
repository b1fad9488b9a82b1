// minimal_loop FOLDER: the least program that shows the titles of a folder, for the benchmarks
// to start as they start the selector: one pass over the folder's entries, then each listed
// file opened, the bytes of its title read, closed; it writes what it read and ends.
// minimal_loop --entries FOLDER: the kernel's listing of the folder alone, its count written.
#include <cstdio>
#include <string_view>

#include "bench/minimal_loop.h"
#include "platform/host/kernel_listing.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--entries") {
    std::printf("%zu entries\n", kv::CountEntriesByKernel(argv[2]));
    std::fflush(stdout);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_loop [--entries] FOLDER\n");
    return 2;
  }
  std::printf("%zu bytes of titles read\n", kvbench::MinimalLoop(argv[1]));
  std::fflush(stdout);
  return 0;
}
