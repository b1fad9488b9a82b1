#include "frame/main_loop.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "catalogue/browser.h"
#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/list_search.h"
#include "catalogue/mask.h"
#include "catalogue/navigation.h"
#include "catalogue/scan.h"
#include "config/option_screen.h"
#include "config/player_choice.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/startup.h"
#include "frame/texts.h"
#include "graphics/palette.h"
#include "handoff/file_operation.h"
#include "handoff/hand_off.h"
#include "handoff/jukebox.h"
#include "platform/machine/key_codes.h"
#include "screen/dialogs.h"
#include "screen/function_menu.h"
#include "screen/help_screen.h"
#include "screen/list_view.h"
#include "screen/status_area.h"

namespace kv {

namespace {

constexpr int kNoLabel = -1;

// Tests the slot itself instead of viewCount, so it relies on an unused slot holding exactly
// kNameWidth blanks.
bool CursorEntryFilled(const SharedState& state) {
  return state.viewTable[state.topIndex + state.cursorRow].file.name != Blanks(kNameWidth);
}

// Steps at least once and goes on for as long as SHIFT is held. MainLoop colours the cursor row
// only after the command returns, so each pass has to do it here.
void MoveUp(SharedState& state) {
  do {
    StepUp(state);
    // Show the cursor while SHIFT keeps it running.
    DrawCursorRow(state, state.cursorColour);
  } while (state.keys.ShiftHeld());
}

void MoveDown(SharedState& state) {
  do {
    StepDown(state);
    DrawCursorRow(state, state.cursorColour);
  } while (state.keys.ShiftHeld());
}

void EditMaskCommand(SharedState& state) {
  EditMask(state);
}
void SaveCommand(SharedState& state) {
  WriteDirCache(state);
}
void DeleteCacheCommand(SharedState& state) {
  DeleteDirCache(state);
}

// The digit keys 1..9 jump to drives A..I.
template <int N>
void JumpTo(SharedState& state) {
  // The drive number is a template argument so that each digit key has a plain function pointer
  // for kKeyTable; it counts from 0, so key "1" runs JumpTo<0>.
  JumpToDrive(state, N);
}

void EditAllOptions(SharedState& state) {
  EditOptions(state, "");
}

template <FileOpMode Mode>
void FileOperationCommand(SharedState& state) {
  FileOperation(state, Mode);
}

void Play(SharedState& state) {
  // In mark mode RETURN copies the marked files and plays nothing. This comes before the test of
  // the cursor entry, because the marks do not depend on where the cursor stands.
  if (state.markMode == 1) {
    FileOperation(state, FileOpMode::kCopy);
    return;
  }
  if (!CursorEntryFilled(state)) return;
  if (state.keys.ShiftHeld()) {
    // Label 4 is that of f5, so SHIFT+RETURN lights the same label as the key it stands for.
    FunctionKeyCall(state, 4, PlayWithChosenPlayer);
    return;
  }
  int playerNo = 0;
  HandOff(state, state.viewTable[state.topIndex + state.cursorRow].file.name, "", playerNo,
          HandOffMode::kNormal);
}

// The vertical bar: the command interpreter of COMSPEC, interactively. Its output cannot stay
// on this screen as it would on the PC-98, so the list is drawn again when it ends.
void RunInterpreter(SharedState& state) {
  state.screen.ClearText();
  std::string comspec;
  // "COMSPEC=" is 8 characters long, so substr(8) is the value. If the variable is not set,
  // comspec stays empty and nothing is run.
  for (const auto& entry : state.dos.EnvironmentStrings())
    if (entry.rfind("COMSPEC=", 0) == 0) comspec = entry.substr(8);
  if (state.platform.runner && !comspec.empty()) {
    std::string message;
    if (!state.platform.runner->Run({comspec}, message)) {
      ShowStatus(state, CutSjis(message, kStatusWidth));
      WaitKey(state);
    }
  }
  // The text was cleared at the start, so the frame and the page are drawn again on each path,
  // also when no interpreter ran.
  DrawFrame(state);
  DrawPage(state, state.topIndex);
}

// q: the quit question, whatever is marked.
void AskQuit(SharedState& state) {
  if (AskYesNo(state, kTextQuitQuestion)) Quit(state);
  ShowPath(state);
}

// A key for a command that reads its own: the key given instead when the current drive stops
// being ready (a floppy taken out) closes what the command shows.
std::string CommandKey(SharedState& state, const std::string& whenNotReady) {
  std::string key;
  while (key.empty()) {
    key = state.keys.ReadKey(kKeyPollMs);
    if (!DriveReady(state, state.currentDrive[0])) key = whenNotReady;
  }
  return key;
}

// What a label that no key runs does.
void Unavailable(SharedState&) {}

// An empty second key means that the row has one key. MainLoop tests for that before it compares.
struct KeyRow {
  std::array<std::string_view, 2> keys;
  int label;  // function-key bar label run through FunctionKeyCall, or kNoLabel
  void (*command)(SharedState&);
};

// KeyRow keeps views, not copies, so these strings must be defined before kKeyTable and live as
// long as it does.
const std::string kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                  kF4 = FunctionKey(4), kF5 = FunctionKey(5), kF6 = FunctionKey(6),
                  kF7 = FunctionKey(7), kF8 = FunctionKey(8), kF9 = FunctionKey(9),
                  kF10 = FunctionKey(10);

const std::array<KeyRow, 42> kKeyTable = {{
    {{kKeyUp, {}}, kNoLabel, MoveUp},
    {{kKeyDown, {}}, kNoLabel, MoveDown},
    {{kKeyRollDown, {}}, kNoLabel, RollDown},
    {{kKeyRollUp, {}}, kNoLabel, RollUp},
    {{kF1, kKeyLeft}, 0, ChangeDrive},
    {{kF2, kKeyRight}, 1, ChangeDirectory},
    {{kF3, {}}, 2, ChooseDirect},
    {{kF4, {}}, 3, ChooseExtensionPlayers},
    {{kF5, {}}, 4, PlayWithChosenPlayer},
    {{kF6, {}}, 5, EditMaskCommand},
    {{kF7, {}}, 6, JukeboxScreen},
    {{kF8, {}}, 7, EditAllOptions},
    {{kF9, {}}, 8, ReloadListing},
    {{kF10, {}}, 9, SaveCommand},
    {{kKeySpace, {}}, kNoLabel, ToggleMark},
    {{kKeyHomeClr, {}}, kNoLabel, MarkAll},
    {{"C", "c"}, kNoLabel, FileOperationCommand<FileOpMode::kCopy>},
    {{"M", "m"}, kNoLabel, FileOperationCommand<FileOpMode::kMove>},
    {{"D", "d"}, kNoLabel, FileOperationCommand<FileOpMode::kDelete>},
    {{"J", "j"}, kNoLabel, QueueInJukebox},
    {{"P", "p"}, kNoLabel, ResetScreenAndPalette},
    {{"F", "f"}, kNoLabel, PerFileOptions},
    {{"K", "k"}, kNoLabel, DeleteCacheCommand},
    {{"1", {}}, kNoLabel, JumpTo<0>},
    {{"2", {}}, kNoLabel, JumpTo<1>},
    {{"3", {}}, kNoLabel, JumpTo<2>},
    {{"4", {}}, kNoLabel, JumpTo<3>},
    {{"5", {}}, kNoLabel, JumpTo<4>},
    {{"6", {}}, kNoLabel, JumpTo<5>},
    {{"7", {}}, kNoLabel, JumpTo<6>},
    {{"8", {}}, kNoLabel, JumpTo<7>},
    {{"9", {}}, kNoLabel, JumpTo<8>},
    {{"\\", {}}, kNoLabel, GoToRoot},
    {{kKeyBs, {}}, kNoLabel, GoToParent},
    {{kKeyTab, {}}, kNoLabel, MenuCommand},
    {{kKeyReturn, {}}, kNoLabel, Play},
    {{"|", {}}, kNoLabel, RunInterpreter},
    {{kKeyHelp, {}}, kNoLabel, HelpCommand},
    {{kKeyEsc, {}}, kNoLabel, CancelMarksOrQuit},
    {{"q", {}}, kNoLabel, AskQuit},
    {{"/", {}}, kNoLabel, SearchList},
    {{"n", {}}, kNoLabel, SearchNext},
}};

// A click on a list row puts the cursor there, and on the cursor's row plays, as RETURN; the
// wheel moves three rows; a click on a label of the function-key bar runs its command.
constexpr int kWheelRows = 3;

void MouseCommand(SharedState& state, const MouseReport& mouse) {
  if (mouse.action == MouseAction::kWheelUp || mouse.action == MouseAction::kWheelDown) {
    for (int i = 0; i < kWheelRows; ++i) {
      if (mouse.action == MouseAction::kWheelUp) {
        StepUp(state);
      } else {
        StepDown(state);
      }
    }
    return;
  }
  const int row = mouse.row - kListTopRow;
  if (row >= 0 && row < kPageRows && mouse.column <= kListColumns) {
    if (state.topIndex + row >= state.viewCount) return;
    if (row == state.cursorRow) {
      Play(state);
      return;
    }
    DrawCursorRow(state, kColourNormal);
    state.cursorRow = row;
    return;
  }
  if (mouse.row != kBarRow) return;
  for (int label = 0; label < kLabelCount; ++label) {
    const int first = LabelColumn(label);
    if (mouse.column >= first &&
        mouse.column < first + static_cast<int>(kFunctionLabels[label].size())) {
      FunctionKeyCall(state, label, FunctionCommand(label));
      return;
    }
  }
}

}  // namespace

std::vector<std::string> BoundKeys() {
  std::vector<std::string> keys;
  for (const KeyRow& row : kKeyTable)
    for (std::string_view key : row.keys)
      if (!key.empty()) keys.emplace_back(key);
  return keys;
}

// Expects a label of 0..9. Passing kNoLabel would match the first row without a label and return
// MoveUp.
Command FunctionCommand(int i) {
  for (const KeyRow& row : kKeyTable)
    if (row.label == i) return row.command;
  return Unavailable;
}

void HelpCommand(SharedState& state) {
  ShowHelp(state);
  int firstLine = 0;
  while (HelpKey(state, firstLine, CommandKey(state, kKeyEsc))) {
  }
}

constexpr int kLoadLabel = 8;

void MenuCommand(SharedState& state) {
  int label = kMenuOpen;
  while (label == kMenuOpen) {
    PointMenu(state);
    label = MenuKey(state, CommandKey(state, kKeyEsc));
  }
  if (label == kMenuClosed) return;
  // " Load " from the menu puts its label back at rest before the scan, as the bar shows no
  // pointer while the directory is read.
  if (label == kLoadLabel) PrintLabel(state, label, kColourLabel);
  FunctionCommand(label)(state);
  PrintLabel(state, label, kColourLabel);
}

// The label returns to its usual colour when the command returns; a command that throws leaves it
// lit.
void FunctionKeyCall(SharedState& state, int label, Command command) {
  PrintLabel(state, label, kColourActive);
  command(state);
  PrintLabel(state, label, kColourLabel);
}

// ROLL UP and ROLL DOWN move the page and the cursor by ten rows.
constexpr int kRollRows = 10;

// The page moves only when the cursor is already on row 0; otherwise the cursor moves within the
// page, from row 14 to 4 or from row 7 to 0. A page less than ten entries from the start goes to
// 0: top 5 becomes 0, and the second test then fails, while top 25 becomes 15.
void RollDown(SharedState& state) {
  DrawCursorRow(state, kColourNormal);
  if (state.cursorRow == 0 && state.topIndex > 0 && state.topIndex < kRollRows) {
    state.topIndex = 0;
    DrawPage(state, state.topIndex);
  }
  if (state.cursorRow == 0 && state.topIndex >= kRollRows) {
    state.topIndex -= kRollRows;
    DrawPage(state, state.topIndex);
  }
  state.cursorRow = state.cursorRow < kRollRows ? 0 : state.cursorRow - kRollRows;
}

void RollUp(SharedState& state) {
  DrawCursorRow(state, kColourNormal);
  // Negative when the list is shorter than a page; beyondLast is then true.
  const int last = state.viewCount - kPageRows;  // the top of the last page
  const bool beyondLast = state.topIndex + kRollRows > last;
  // The page stops at last. If last is 30, top 25 would reach 35 and is set to 30, while top 20
  // takes the other branch and reaches 30 by the full step.
  if (state.cursorRow == kLastRow && beyondLast && state.topIndex != last) {
    state.topIndex = last;
    DrawPage(state, state.topIndex);
  } else if (state.cursorRow == kLastRow && !beyondLast) {
    state.topIndex += kRollRows;
    DrawPage(state, state.topIndex);
  }
  // From row 10 on, the cursor goes to the bottom row, or to the last entry of a short list. Above
  // that it moves ten rows if the list is long enough: row 3 goes to 13 with 30 entries, but to 7
  // with 8. The max keeps an empty list at row 0.
  if (state.cursorRow >= kRollRows) {
    state.cursorRow = state.viewCount >= kPageRows ? kLastRow : state.viewCount - 1;
  } else if (state.cursorRow + kRollRows < state.viewCount) {
    state.cursorRow += kRollRows;
  } else {
    state.cursorRow = std::max(0, state.viewCount - 1);
  }
}

void ReloadListing(SharedState& state) {
  ClearListArea(state);
  state.topIndex = 0;
  state.cursorRow = 0;
  ScanDirectory(state, state.currentDrive + state.currentDir, StatusProgress(state));
  BuildView(state);
  DrawPage(state, 0);
}

void ToggleMark(SharedState& state) {
  // An empty list has nothing to mark.
  if (state.viewCount == 0) return;
  if (state.markMode == 0) {
    state.markMode = 1;
    DrawPage(state, state.topIndex);
  }
  int e = state.topIndex + state.cursorRow;
  char& mark = state.viewTable[e].mark;
  if (mark == ' ') {
    mark = '*';
    // The order array holds entry numbers, and its first markCount slots are the ones in use.
    state.markOrder[state.markCount++] = e;
  } else {
    mark = ' ';
    auto end = state.markOrder.begin() + state.markCount;
    auto found = std::find(state.markOrder.begin(), end, e);
    if (found != end) {
      // Closes the gap so that the order of the remaining marks is kept: unmarking 7 in {4, 7, 2}
      // gives {4, 2, -1}. Mark mode stays on even when the last mark goes.
      std::copy(found + 1, end, found);
      state.markOrder[--state.markCount] = -1;
    }
  }
  state.screen.SetColour(kColourNormal);
  StepDown(state);
}

void MarkAll(SharedState& state) {
  if (state.markMode == 0 && state.viewCount > 0) {
    state.markMode = 1;
    DrawPage(state, state.topIndex);
  }
  // Works as a switch: with no marks it marks the whole view in list order, with one or more it
  // removes them. Removing them does not leave mark mode; ClearMarks does that.
  if (state.markCount == 0) {
    for (int i = 0; i < state.viewCount; ++i) {
      state.markOrder[i] = i;
      state.viewTable[i].mark = '*';
    }
    state.markCount = state.viewCount;
  } else {
    for (int i = 0; i < state.viewCount; ++i) {
      state.markOrder[i] = -1;
      state.viewTable[i].mark = ' ';
    }
    state.markCount = 0;
  }
  DrawPage(state, state.topIndex);
}

void QueueInJukebox(SharedState& state) {
  if (!CursorEntryFilled(state) && state.markCount == 0) return;
  if (AskYesNo(state, kTextJukeboxQuestion)) {
    auto append = [&](int e) {
      // A full jukebox drops further entries without a message, so with several marks the first
      // ones marked are those that get in.
      if (state.jukeboxCount >= kMaxJukebox) return;
      state.jukebox[state.jukeboxCount++] =
          state.currentDrive + state.currentDir + state.viewTable[e].file.name;
    };
    if (state.markCount == 0) {
      append(state.topIndex + state.cursorRow);
    } else {
      for (int k = 0; k < state.markCount; ++k) append(state.markOrder[k]);
    }
    // The marks are cleared only after a yes, and only after append has read markOrder. A no
    // leaves them for another command.
    ClearMarks(state);
    DrawPage(state, state.topIndex);
  }
  ShowPath(state);
}

void CancelMarksOrQuit(SharedState& state) {
  // ESC works in two steps: in mark mode it just drops the marks, and the next ESC asks whether to
  // quit.
  if (state.markMode == 0) {
    if (AskYesNo(state, kTextQuitQuestion)) Quit(state);
    ShowPath(state);
    return;
  }
  ClearMarks(state);
  DrawPage(state, state.topIndex);
}

void MainLoop(SharedState& state) {
  state.markOrder.fill(-1);
  for (auto& slot : state.viewTable) slot.mark = ' ';
  state.markMode = 0;
  for (;;) {
    DrawCursorRow(state, state.cursorColour);
    ShowPendingNotice(state);
    state.keys.AcceptMouse(true);
    const std::string key = CommandKey(state, kF1);
    state.keys.AcceptMouse(false);
    // A notice stands until the next key.
    if (state.noticeShown) ShowPath(state);
    if (MouseReport mouse; ReadMouseKey(key, mouse)) {
      MouseCommand(state, mouse);
      continue;
    }
    for (const KeyRow& row : kKeyTable) {
      if (key != row.keys[0] && (row.keys[1].empty() || key != row.keys[1])) continue;
      if (row.label == kNoLabel) {
        row.command(state);
      } else {
        FunctionKeyCall(state, row.label, row.command);
      }
      break;
    }
  }
}

}  // namespace kv
