// kotavine-demo DIR: writes the demo tree (a configuration and a music directory) into DIR.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/demo_files.h"

namespace {

constexpr const char* kUsage =
    "Usage: kotavine-demo DIRECTORY\n"
    "Write Kotavine's demo tree into DIRECTORY: DIRECTORY/music with sample songs and\n"
    "pictures, and DIRECTORY/config/QRX.CFG, a configuration for them. Then run\n"
    "'qrx --config DIRECTORY/config DIRECTORY/music'.\n";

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
