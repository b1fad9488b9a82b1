#include "handoff/hand_off.h"

#include "catalogue/file_services.h"
#include "frame/error_trap.h"

namespace kv {

std::string ExitBatch() {
  return "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT";
}

void HandOff(SharedState& state, std::string_view name, std::string_view playerCommand,
             int& playerNo, HandOffMode mode) {
  (void)playerCommand;
  (void)playerNo;
  (void)mode;
  if (FileExists(state, "", "", kChildBatch)) DeleteFile(state, kChildBatch);
  if (name.empty()) {
    WriteWholeFile(state, kChildBatch, ExitBatch());
    throw ProgramEnd{0};
  }
}

}  // namespace kv
