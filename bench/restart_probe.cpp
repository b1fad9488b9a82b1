// restart_probe: one start of the selector as after a play, up to its first wait for a key,
// on the in-memory screen. It runs in the working directory (which holds QRX.CFG) over the
// machine of QRX_MACHINE, with TMP naming the folder of QRXSAVE.DAT, exactly as qrx-select
// does; only the terminal is left out, so that the time measured is the selector's own.
#include <cstdio>

#include "frame/startup.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/emulated_machine.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "tests/support/scripted_keys.h"

int main() {
  std::string message;
  auto dos = kv::DosServices::FromEnvironment(message);
  if (!dos) {
    std::fprintf(stderr, "restart_probe: %s\n", message.c_str());
    return 2;
  }
  auto machine = kv::MachineDevices::FromEnvironment();
  kv::TextScreen screen(machine->graphics);
  kv::ScriptedKeys keys;
  try {
    kv::RunSelector(kv::Platform{&screen, &keys, dos.get(), &machine->graphics, nullptr,
                                 &machine->ems, &machine->memory},
                    "/PKV98 /C");
  } catch (const kv::ScriptEnded&) {
    // The first wait for a key: the page is drawn.
    return screen.RowText(3).empty() ? 1 : 0;
  }
  return 1;
}
