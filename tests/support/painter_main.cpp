// kv-test-painter FILE: a player for end-to-end tests that works on the emulated machine of
// QRX_MACHINE as a picture viewer would. The first word of FILE says what it does:
//   picture   draws a rectangle outline in colour 5 on graphics page 0
//   scribble  clears page 0 and draws a diagonal in colour 3
//   report    draws nothing
// Each run appends "MODE handles=NAME,NAME picture=0|1" to the file named by KV_PAINTER_LOG,
// where the handles are those of expanded memory and picture says whether page 0 shows the
// rectangle and nothing else.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine/emulated_machine.h"

namespace {

constexpr int kLeft = 400, kTop = 100, kRight = 600, kBottom = 300, kColour = 5;

bool ShowsOnlyThePicture(const kv::GraphicsMemory& graphics) {
  for (int y = 0; y < kv::kGraphicsHeight; ++y) {
    for (int x = 0; x < kv::kGraphicsWidth; ++x) {
      bool edge = ((x == kLeft || x == kRight) && y >= kTop && y <= kBottom) ||
                  ((y == kTop || y == kBottom) && x >= kLeft && x <= kRight);
      if (graphics.Pixel(0, x, y) != (edge ? kColour : 0)) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1]);
  std::string mode;
  in >> mode;
  auto machine = kv::MachineDevices::FromEnvironment();
  kv::GraphicsMemory& graphics = machine->graphics;
  graphics.WritePort(kv::kPortAccessPage, 0);
  if (mode == "picture") {
    graphics.DrawLine(kLeft, kTop, kRight, kBottom, kColour, 1);
  } else if (mode == "scribble") {
    graphics.Clear();
    graphics.DrawLine(0, 0, kv::kGraphicsWidth - 1, kv::kGraphicsHeight - 1, 3, 0);
  }
  std::string handles;
  for (const auto& h : machine->ems.image().handles) {
    std::string name(h.name.begin(), h.name.end());
    handles += (handles.empty() ? "" : ",") + name.substr(0, name.find('\0'));
  }
  if (const char* log = std::getenv("KV_PAINTER_LOG")) {
    std::ofstream(log, std::ios::app)
        << mode << " handles=" << handles << " picture=" << (ShowsOnlyThePicture(graphics) ? 1 : 0)
        << "\n";
  }
  std::string message;
  if (!machine->Save(message)) {
    std::fprintf(stderr, "kv-test-painter: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
