// Any bytes as one of the device files of a machine directory (the first byte picks which):
// expanded memory (EMS), the graphics ports (PORTS) or conventional memory (DOSMEM). No crash,
// no hang; a file that is taken is the one we would write for what it holds, and the devices
// made from it answer every call: the manager its moves and maps, the memory a walk of its
// block chain that ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_machine.h"
#include "graphics/palette.h"
#include "platform/machine/dos_memory.h"
#include "platform/machine/expanded_memory.h"
#include "platform/machine/graphics_memory.h"

namespace {

using kv::fuzz::Check;

kv::EmsRegisters Call(kv::ExpandedMemory& ems, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0,
                      const uint8_t* dsSi = nullptr) {
  kv::EmsRegisters r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  r.dsSi = dsSi;
  ems.Int67(r);
  return r;
}

void Expanded(std::string_view bytes) {
  kv::EmsImage image;
  std::string message;
  if (!kv::ParseEmsImage(bytes, image, message)) return;
  Check(kv::EmsImageBytes(image) == bytes);
  kv::GraphicsMemory graphics;
  kv::DosMemory memory;
  kv::ExpandedMemory ems(image);
  memory.Attach(&graphics, &ems);
  ems.AttachMemory(&memory);
  int used = 0;
  for (const auto& h : image.handles) used += static_cast<int>(h.memory.size() / 16384);
  Check(Call(ems, 0x4200).bx == image.totalPages - used);
  // The handles and the mappings as they were left: each found by its name, each page mapped
  // and read through the frame, and copied out and back.
  for (const auto& h : image.handles) {
    bool named = false;
    for (uint8_t b : h.name) named = named || b != 0;
    kv::EmsRegisters found = Call(ems, 0x5401, 0, 0, h.name.data());
    Check(named ? found.ah() == 0 && found.dx == h.number : found.ah() != 0);
    if (h.memory.empty()) continue;
    Check(Call(ems, 0x4400, 0, h.number).ah() == 0);
    Check(memory.Read(kv::kPageFrameSegment, 0) == h.memory[0]);
    // 16 KB from the handle's first page to conventional memory at 3000:0000.
    uint8_t d[18] = {0x00,
                     0x40,
                     0,
                     0,
                     1,
                     static_cast<uint8_t>(h.number),
                     static_cast<uint8_t>(h.number >> 8),
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0x00,
                     0x30};
    Check(Call(ems, 0x5700, 0, 0, d).ah() == 0);
    Check(memory.Read(0x3000, 0x3FFF) == h.memory[0x3FFF]);
  }
  for (const auto& h : image.handles) Check(Call(ems, 0x4500, 0, h.number).ah() == 0);
  Check(Call(ems, 0x4200).bx == image.totalPages);
}

void Ports(std::string_view bytes) {
  kv::GraphicsPorts ports;
  std::string message;
  if (!kv::ParseGraphicsPorts(bytes, ports, message)) return;
  Check(kv::GraphicsPortsText(ports) == bytes);
  Check(ports.displayPage >= 0 && ports.displayPage < kv::kGraphicsPages);
  Check(ports.accessPage >= 0 && ports.accessPage < kv::kGraphicsPages);
}

void Conventional(std::string_view bytes) {
  std::string image;
  std::string message;
  if (!kv::ParseDosMemoryFile(bytes, image, message)) return;
  Check(kv::DosMemoryFileBytes(image) == bytes);
  Check(image.size() <= kv::kConventionalBytes);
  kv::DosMemory memory(image);
  kv::DriverSearch search = kv::SearchPaletteDriver(memory);
  if (search.result == kv::DriverSearch::Result::kFound) {
    uint8_t table[kv::kDriverTableBytes];
    kv::ReadDriverTable(memory, search.segment, table);
    kv::WriteDriverTable(memory, search.segment, table);
    Check(kv::SearchPaletteDriver(memory).segment == search.segment);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      Expanded(bytes);
      break;
    case 1:
      Ports(bytes);
      break;
    default:
      Conventional(bytes);
      break;
  }
  return 0;
}
