// Any bytes as the launcher's command line (arguments split at NUL bytes): no crash, no hang; a
// command line that is taken gives valid options (each drive letter once, A to Z, with a folder,
// expanded memory within its range), and one that is refused says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "launcher/launcher.h"
#include "platform/machine/expanded_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using kv::fuzz::Check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start <= bytes.size() && arguments.size() < 64) {
    std::size_t nul = bytes.find('\0', start);
    if (nul == std::string_view::npos) nul = bytes.size();
    arguments.emplace_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  kv::LaunchOptions options;
  std::string message;
  switch (kv::ParseLauncherArguments(arguments, options, message)) {
    case kv::LaunchRequest::kBadArguments:
      Check(!message.empty());
      return 0;
    case kv::LaunchRequest::kHelp:
    case kv::LaunchRequest::kVersion:
      return 0;
    case kv::LaunchRequest::kRun:
      break;
  }
  bool seen[26] = {};
  for (const auto& drive : options.drives) {
    Check(drive.letter >= 'A' && drive.letter <= 'Z');
    Check(!seen[drive.letter - 'A']);
    seen[drive.letter - 'A'] = true;
    Check(!drive.path.empty());
  }
  Check(options.machine.emsPages >= 0 && options.machine.emsPages <= kv::kMaxEmsPages);
  // The configuration directory is named absolutely, or the message says why not.
  kv::LauncherContext context;
  context.workingDir = "/work";
  context.environment = {"HOME=/home/ann"};
  std::string dir = kv::ConfigurationDirectory(options, context, message);
  Check(!dir.empty() && dir[0] == '/');
  return 0;
}
