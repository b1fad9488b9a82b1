// Any bytes as the names of one host folder (split at "/" and NUL, which no host name holds):
// every name gets a valid DOS name, no two the same, and the same one whatever order the host
// lists them in; through the DOS services over the folder in memory, the entries are listed in
// the byte order of their host names with the names given one by one, each finds its own file, and
// deleting the entries one after another changes no other entry's name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_files.h"
#include "platform/machine/memory_files.h"

namespace {

using kv::fuzz::Check;

constexpr std::size_t kMaxNames = 64;
constexpr std::size_t kMaxNameBytes = 255;  // as the host allows
constexpr std::string_view kFolder = "/names";

std::vector<std::string> HostNames(std::string_view bytes) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start <= bytes.size() && names.size() < kMaxNames) {
    std::size_t end = bytes.find_first_of(std::string_view("/\0", 2), start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string name(bytes.substr(start, end - start));
    start = end + 1;
    // No folder holds "." or "..", nor a temporary of ours, which every listing leaves out.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes ||
        kv::IsTemporaryName(name))
      continue;
    names.insert(name);
  }
  return {names.begin(), names.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> names =
      HostNames(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string> dosNames = kv::AssignDosNames(names);
  Check(dosNames.size() == names.size());
  std::set<std::string> unique;
  for (const auto& dosName : dosNames) {
    Check(kv::IsValidDosName(dosName));
    Check(unique.insert(dosName).second);
  }
  // Another order: reversed, then turned by a third.
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::rotate(order.begin(), order.begin() + order.size() / 3, order.end());
  std::vector<std::string> shuffled;
  for (std::size_t i : order) shuffled.push_back(names[i]);
  const std::vector<std::string> again = kv::AssignDosNames(shuffled);
  for (std::size_t k = 0; k < order.size(); ++k) Check(again[k] == dosNames[order[k]]);

  // The folder itself: each file holds its own index.
  static kv::MemoryFiles files;
  files.Clear();
  files.MakeFolder(std::string(kFolder));
  for (std::size_t i = 0; i < names.size(); ++i)
    files.PutFile(std::string(kFolder) + "/" + names[i], std::to_string(i));
  kv::MachineState machine;
  machine.drives[0] = kv::DriveMapping{std::string(kFolder), false};
  kv::DosServices dos(machine, "", "/", &files);
  kv::SearchArea area{};
  dos.SetDiskTransferArea(&area);
  // The listing, its names in one buffer, against the names given one by one: the same entries
  // in the same order (the byte order of the host names, which the set keeps).
  std::vector<std::string> inOrder;
  for (int rc = dos.FindFirst("A:\\*.*", 0xFF); rc == 0; rc = dos.FindNext())
    inOrder.push_back(reinterpret_cast<const char*>(area.data() + 30));
  Check(inOrder == dosNames);
  std::set<std::string> listed(inOrder.begin(), inOrder.end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string bytes;
    Check(dos.ReadFile("A:\\" + dosNames[i], bytes) == 0);
    Check(bytes == std::to_string(i));
  }
  // Deleted one by one from a point the input chooses: the rest keep their names.
  const std::size_t first = size > 0 ? data[0] % (names.size() + 1) : 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::size_t gone = (first + k) % names.size();
    Check(dos.DeleteFile("A:\\" + dosNames[gone]) == 0);
    listed.erase(dosNames[gone]);
    std::set<std::string> left;
    for (int rc = dos.FindFirst("A:\\*.*", 0xFF); rc == 0; rc = dos.FindNext())
      left.insert(reinterpret_cast<const char*>(area.data() + 30));
    Check(left == listed);
  }
  return 0;
}
