// kotavine-demo DIR: writes the demo tree (a configuration and a music directory) into DIR.
#include <cstdio>
#include <string>

#include "launcher/demo_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kotavine-demo DIRECTORY\n");
    return 2;
  }
  std::string message;
  if (!kv::WriteDemoTree(argv[1], message)) {
    std::fprintf(stderr, "kotavine-demo: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
