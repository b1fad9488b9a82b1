// Whole files of the machine directory. Each write goes to one temporary name beside the file
// and is renamed over it, so that a program that dies halfway leaves the old file or the new one,
// never a torn one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

enum class MachineFileRead { kRead, kMissing, kFailed };

// Reads a file of the machine directory whole (at most maxBytes; a larger file fails).
MachineFileRead ReadMachineFile(const std::string& machineDir, std::string_view name,
                                std::string& bytes, std::string& message,
                                std::size_t maxBytes = 64u << 20);
bool WriteMachineFile(const std::string& machineDir, std::string_view name, std::string_view bytes,
                      std::string& message);
// Removes a file of the machine directory; a file that is not there is no failure.
bool RemoveMachineFile(const std::string& machineDir, std::string_view name, std::string& message);

// Little-endian words of the binary machine files.
void PutWord(std::string& out, unsigned value);
void PutLong(std::string& out, unsigned long value);
unsigned GetWord(std::string_view bytes, std::size_t at);
unsigned long GetLong(std::string_view bytes, std::size_t at);

}  // namespace kv
