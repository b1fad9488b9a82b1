#include "config/configuration.h"

#include "catalogue/file_services.h"
#include "frame/error_trap.h"
#include "platform/dos_errors.h"

namespace kv {

std::string CutAtTab(std::string_view text) { return std::string(text.substr(0, text.find('\t'))); }

void ParseConfiguration(SharedState& state, std::string_view bytes) {
  (void)state;
  (void)bytes;
}

void ReadConfiguration(SharedState& state) {
  if (!FileExists(state, "", "", kConfigFile)) throw FatalError{kErrCfgMissing, 0};
  std::string bytes;
  ReadWholeFile(state, kConfigFile, bytes);
  ParseConfiguration(state, bytes);
}

}  // namespace kv
