// qrx-view: our picture player for MAG and PI files (see viewer/qrx_view.h).
#include <iostream>
#include <string>
#include <vector>

#include "viewer/qrx_view.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kv::RunQrxView(arguments, std::cout, std::cerr);
}
