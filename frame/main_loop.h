// The selector's interactive life: the cursor on the file list, one key at a time, the command
// bound to it.
#pragma once

#include <string>
#include <vector>

#include "frame/shared_state.h"

namespace kv {

// Never returns; the program ends inside the hand-off or after a fatal error.
[[noreturn]] void MainLoop(SharedState& state);

using Command = void (*)(SharedState&);

// Runs command i of the function-key bar with its label shown in colour 4 meanwhile.
void FunctionKeyCall(SharedState& state, int label, Command command);
// The command of function-key label i (0..9), as f1..f10 run it.
Command FunctionCommand(int i);
// Every key string that the main loop acts on, in the order of its table, so that what the
// help and the manuals say of the keys can be held against it.
std::vector<std::string> BoundKeys();

// The commands of the list that have no folder of their own.
void RollDown(SharedState& state);
void RollUp(SharedState& state);
void ToggleMark(SharedState& state);
void MarkAll(SharedState& state);
void QueueInJukebox(SharedState& state);
void CancelMarksOrQuit(SharedState& state);
void ReloadListing(SharedState& state);
// TAB: the menu over the function-key commands, and the command chosen in it.
void MenuCommand(SharedState& state);
// HELP: the short help until RETURN or ESC.
void HelpCommand(SharedState& state);

}  // namespace kv
