// kotavine-demo DIR: writes the demo's music directory into DIR.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/demo_files.h"

namespace {

constexpr const char* kUsage =
    "Usage: kotavine-demo DIRECTORY\n"
    "Write Kotavine's demo into DIRECTORY: DIRECTORY/music with sample songs and\n"
    "pictures. Then run 'qrx --config DIRECTORY/config DIRECTORY/music': its first\n"
    "start writes there the default QRX.CFG, which plays the songs with timidity and\n"
    "shows the pictures with qrx-view.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A folder named like an option is far more likely a mistyped option than a wish.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string message;
  if (!kv::WriteDemoTree(argv[1], message)) {
    std::fprintf(stderr, "kotavine-demo: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
