// The devices of the emulated machine that a program of ours uses besides the DOS services: the
// graphics screen with its ports, expanded memory and the memory bus, wired to each other. A
// program opens the machine named by QRX_MACHINE, works on it, and saves it before it ends or
// hands the machine to another program.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/dos_memory.h"
#include "platform/machine/expanded_memory.h"
#include "platform/machine/graphics_memory.h"

namespace kv {

struct MachineOptions {
  int emsPages = kDefaultEmsPages;  // 0: the machine has no expanded-memory manager
  bool paletteDriver = true;        // the resident palette driver is loaded
};

// Writes the device files of a new machine directory. Blank graphics pages and the power-on
// ports need none.
bool CreateMachineDevices(const std::string& machineDir, const MachineOptions& options,
                          std::string& message);

class MachineDevices {
 public:
  // In memory: a sound manager with the default pages, the palette driver, blank pages.
  MachineDevices();
  // In memory, with the manager and conventional memory a test made.
  MachineDevices(ExpandedMemory ems, DosMemory memory);
  // The devices of a machine directory, each read when first needed.
  explicit MachineDevices(const std::string& machineDir);
  MachineDevices(const MachineDevices&) = delete;
  MachineDevices& operator=(const MachineDevices&) = delete;

  // The machine of QRX_MACHINE, or without it devices of this process only.
  static std::unique_ptr<MachineDevices> FromEnvironment();

  // Writes every device's changes; false with a message when one could not be written.
  bool Save(std::string& message);
  // Takes the machine's state again, after another program had it.
  void Reload();

  GraphicsMemory graphics;
  ExpandedMemory ems;
  DosMemory memory;

 private:
  void Wire();
};

}  // namespace kv
