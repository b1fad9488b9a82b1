/*
 * Creates the device files of a new machine and ties the devices of an opened one together. Each
 * constructor ends in Wire, after which memory reaches the graphics planes and the EMS frame, and
 * expanded memory can move bytes over the memory bus. Save and Reload pass through the devices in
 * turn.
 */
#include "platform/machine/emulated_machine.h"

#include <cstdlib>

#include "platform/machine/machine_files.h"

namespace kv {

bool CreateMachineDevices(const std::string& machineDir, const MachineOptions& options,
                          std::string& message) {
  EmsImage ems;
  ems.totalPages = options.emsPages;
  if (options.emsPages < 0 || options.emsPages > kMaxEmsPages) {
    message = "expanded memory holds 0 to " + std::to_string(kMaxEmsPages) + " pages";
    return false;
  }
  return WriteMachineFile(machineDir, kEmsFile, EmsImageBytes(ems), message) &&
         WriteMachineFile(machineDir, kDosMemoryFile,
                          DosMemoryFileBytes(DosMemoryImage(options.paletteDriver)), message);
}

MachineDevices::MachineDevices() {
  Wire();
}

MachineDevices::MachineDevices(ExpandedMemory e, DosMemory m)
    : ems(std::move(e)), memory(std::move(m)) {
  Wire();
}

MachineDevices::MachineDevices(const std::string& machineDir)
    : graphics(GraphicsMemory::InDirectory(machineDir)),
      ems(ExpandedMemory::InDirectory(machineDir)),
      memory(DosMemory::InDirectory(machineDir)) {
  Wire();
}

void MachineDevices::Wire() {
  // Each device keeps the other's address, so the object must stay where it was built; a copy
  // would point into the old one.
  memory.Attach(&graphics, &ems);
  ems.AttachMemory(&memory);
}

std::unique_ptr<MachineDevices> MachineDevices::FromEnvironment() {
  const char* dir = std::getenv("QRX_MACHINE");
  if (dir != nullptr && *dir != '\0') return std::make_unique<MachineDevices>(std::string(dir));
  return std::make_unique<MachineDevices>();
}

bool MachineDevices::Save(std::string& message) {
  // Stops at the first failure; the devices after it are not tried.
  return graphics.Save(message) && ems.Save(message) && memory.Save(message);
}

void MachineDevices::Reload() {
  graphics.Reload();
  ems.Reload();
  memory.Reload();
}

}  // namespace kv
