#include "handoff/jukebox.h"

#include <algorithm>

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "catalogue/text_file.h"
#include "frame/colours.h"
#include "frame/error_trap.h"
#include "frame/texts.h"
#include "graphics/screen_copy.h"
#include "handoff/hand_off.h"
#include "handoff/resume_state.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/machine/key_codes.h"
#include "screen/dialogs.h"
#include "screen/list_view.h"
#include "screen/list_window.h"
#include "screen/status_area.h"

namespace kv {

namespace {

constexpr int kSlotRowWidth = 45;  // what a slot row blanks from its number on
constexpr int kSlotNumberColumn = 2;
constexpr int kSlotTextColumn = 7;  // after the number in four columns and a blank
constexpr int kKeyHelpColumn = 52;
constexpr int kAnswerColumn = 67;  // the digit that S and L ask for
constexpr int kStopRow = 12;
constexpr int kStopColumn = 30;

struct KeyHelpLine {
  int row;
  LocalText text;
};
constexpr std::array<KeyHelpLine, 6> kKeyHelp = {{
    {4, kTextJukeClearKey},
    {6, kTextJukeSaveKey},
    {8, kTextJukeLoadKey},
    {10, kTextJukePlayKey},
    {12, kTextJukePopKey},
    {14, kTextJukePushKey},
}};

std::string BlankSlot() {
  return Blanks(kJukeboxShownWidth);
}

// A question of the screen in the StatusArea: yes for "Y", "y" and RETURN.
bool Confirmed(SharedState& state, std::string_view question) {
  ShowStatus(state, question, kColourNormal);
  std::string key = WaitKey(state);
  return key == "Y" || key == "y" || key == kKeyReturn;
}

std::span<const std::string> QueuedEntries(const SharedState& state) {
  return std::span<const std::string>(state.jukebox).first(state.jukeboxCount);
}

std::string_view NameFieldOf(std::string_view entry) {
  return entry.substr(entry.size() - kNameWidth);
}

// The drive root and directory in front of the name field.
std::string_view DirectoryOf(std::string_view entry) {
  return entry.substr(0, entry.size() - kNameWidth);
}

// The name a directory search finds: "SONG.MID" for "SONG    .MID", "PIC.PI" for "PIC     .PI ".
std::string DosNameOf(std::string_view field) {
  return TrimRight(field.substr(0, kBaseWidth)) + TrimRight(field.substr(kBaseWidth));
}

bool IsNameField(std::string_view field) {
  std::string base = TrimRight(field.substr(0, kBaseWidth));
  std::string extension = TrimRight(field.substr(kBaseWidth));
  if (FindSjis(base, '.') != std::string::npos) return false;
  if (extension.empty()) return IsValidDosName(base);
  return extension[0] == '.' && IsValidDosName(base + extension);
}

// Components of DOS names, each followed by its backslash, no deeper than the path table.
bool IsDirectoryText(std::string_view dir) {
  int depth = 0;
  for (std::size_t start = 0; start < dir.size();) {
    std::size_t end = FindSjis(dir, '\\', start);
    if (end == std::string_view::npos) return false;
    if (++depth > kMaxPathDepth || !IsValidDosName(dir.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// The file of an entry is there to be played: its drive is ready and a search finds it as a
// file, not a directory.
bool FileOfEntryThere(SharedState& state, std::string_view entry) {
  if (!IsJukeboxEntry(entry) || !DriveReady(state, entry[0])) return false;
  const std::string name = DosNameOf(NameFieldOf(entry));
  state.errorFlag = false;
  int attribute = 0, counter = 0;
  std::string found = FindEntry(state, std::string(DirectoryOf(entry)) + name, attribute, counter);
  bool there = !state.errorFlag && found == name && (attribute & kAttrDirectory) == 0;
  state.errorFlag = false;
  return there;
}

std::string RunningJukeboxPath(const SharedState& state) {
  return state.homeDir + std::string(kRunningJukeboxFile);
}

void DeleteRunningJukebox(SharedState& state) {
  if (FileExists(state, state.homeDir, "", kRunningJukeboxFile))
    DeleteFile(state, RunningJukeboxPath(state));
}

// "演奏を停止しますか？(Y/N)": true for Y, false for N and ESC, which go on with the chain;
// any other key asks again.
bool AskToStop(SharedState& state) {
  for (;;) {
    PrintAt(state, kStopRow, kStopColumn, kColourStatus, kTextStopQuestion);
    state.screen.SetColour(kColourNormal);
    std::string key = WaitKey(state);
    if (key == "Y" || key == "y") return true;
    if (key == "N" || key == "n" || key == kKeyEsc) {
      PrintAt(state, kStopRow, 1, kColourNormal, Blanks(kListColumns));
      return false;
    }
  }
}

// One line that names the file of an entry that cannot be played, until a key.
void SayMissing(SharedState& state, std::string_view entry) {
  const std::string path = std::string(DirectoryOf(entry)) + DosNameOf(NameFieldOf(entry));
  PrintAt(state, kStopRow, 1, kColourNormal, Blanks(kListColumns));
  PrintAt(state, kStopRow, 1, kColourStatus,
          CutSjis(kTextFileNotFound.str() + "  " + path, kListColumns));
  state.screen.SetColour(kColourNormal);
  WaitKey(state);
  PrintAt(state, kStopRow, 1, kColourNormal, Blanks(kListColumns));
}

// A count line and twenty entries take a few kilobytes; a slot file may be any file of any
// size, of which only that much is read.
constexpr std::size_t kJukeboxReadBytes = 64 * 1024;

bool ReadJukeboxBytes(SharedState& state, std::string_view path, std::string& bytes) {
  if (!ReadFileStart(state, path, bytes, kJukeboxReadBytes + 1)) return false;
  if (bytes.size() > kJukeboxReadBytes) {
    // The line that the cut broke is no line of the file.
    bytes.resize(kJukeboxReadBytes);
    const std::size_t end = bytes.find_last_of("\r\n");
    bytes.resize(end == std::string::npos ? 0 : end + 1);
  }
  return true;
}

// The list that the play key saved in the resume file, shown again.
void BackToTheList(SharedState& state) {
  ClearListArea(state);
  LoadResumedListing(state);
}

// Hands off the first entry from the position on that can be played, after writing the
// position after it; returns when none can.
void PlayFromPosition(SharedState& state, const JukeboxFile& file, JukeboxCaller caller) {
  if (file.position == kNoPosition) return;
  const std::string drive = state.currentDrive, dir = state.currentDir;
  const auto entries = std::span<const std::string>(file.entries).first(file.count);
  for (int p = file.position; p < file.count; ++p) {
    const std::string& entry = file.entries[p];
    if (!FileOfEntryThere(state, entry)) {
      SayMissing(state, entry);
      continue;
    }
    if (!WriteWholeFile(state, RunningJukeboxPath(state), JukeboxFileText(entries, p + 1))) break;
    if (caller == JukeboxCaller::kStartUp) PeekSettings(state);
    std::string_view directory = DirectoryOf(entry);
    state.currentDrive = std::string(directory.substr(0, 3));
    state.currentDir = std::string(directory.substr(3));
    int playerNo = 0;
    HandOff(state, NameFieldOf(entry), "", playerNo, HandOffMode::kJukebox);
    // Back here only when its command line was refused: the chain goes on with the next.
  }
  DeleteRunningJukebox(state);
  state.currentDrive = drive;
  state.currentDir = dir;
}

// The slot rows: the number of the slot, a blank and the first 42 characters of its entry.
struct SlotScreen {
  SharedState& state;
  ListWindow window;  // all 20 slots fit the page, so its top stays on slot 0
  ListRows rows;
};

void DrawSlot(SharedState& state, int row, int slot, int colour) {
  const int screenRow = kListTopRow + row;
  PrintAt(state, screenRow, kSlotNumberColumn, kColourNormal, Blanks(kSlotRowWidth));
  PrintAt(state, screenRow, kSlotNumberColumn, kColourNormal, CountField(slot + 1) + " ");
  PrintAt(state, screenRow, kSlotTextColumn, colour,
          Fixed(CutSjis(state.jukebox[slot], kJukeboxShownWidth), kJukeboxShownWidth));
}

// The cursor stops on the last entry of the queue; over blank slots (an empty queue, or below
// the entries that a load left) it walks the whole page.
void SetCursorRange(SlotScreen& s) {
  s.rows.count = CursorItem(s.window) < s.state.jukeboxCount ? s.state.jukeboxCount : kPageRows;
}

void ShowSlots(SlotScreen& s) {
  DrawWindowPage(s.window, s.rows);
}

void ClearJukebox(SharedState& state) {
  state.jukeboxCount = 0;
  std::fill(state.jukebox.begin(), state.jukebox.end(), BlankSlot());
}

// The digit that S and L ask for; -1 for a blank answer (nothing typed, or ESC). Any other
// character asks again.
int AskSlotDigit(SharedState& state, std::string_view question) {
  for (;;) {
    ShowStatus(state, question, kColourNormal);
    std::string answer = EditLine(state, 1, kAnswerColumn, " ");
    if (answer == " ") return -1;
    if (answer.size() == 1 && answer[0] >= '0' && answer[0] <= '9') return answer[0] - '0';
  }
}

enum class After { kStay, kLeave };

After CursorUp(SlotScreen& s) {
  SetCursorRange(s);
  StepWindowUp(s.state.screen, s.window, s.rows);
  return After::kStay;
}

After CursorDown(SlotScreen& s) {
  SetCursorRange(s);
  StepWindowDown(s.state.screen, s.window, s.rows);
  return After::kStay;
}

After PushKey(SlotScreen& s) {
  if (!PushJukeboxEntry(s.state, CursorItem(s.window))) return After::kStay;
  // The last entry gone: the cursor onto the one that is last now.
  if (CursorItem(s.window) == s.state.jukeboxCount && s.window.cursorRow > 0) --s.window.cursorRow;
  ShowSlots(s);
  return After::kStay;
}

After PopKey(SlotScreen& s) {
  if (PopJukeboxEntry(s.state, CursorItem(s.window))) ShowSlots(s);
  return After::kStay;
}

After ClearKey(SlotScreen& s) {
  SharedState& state = s.state;
  if (state.jukeboxCount == 0) return After::kStay;
  if (Confirmed(state, kTextJukeClearQuestion)) {
    ClearJukebox(state);
    ShowSlots(s);
  }
  ShowPath(state);
  return After::kStay;
}

After SaveKey(SlotScreen& s) {
  SharedState& state = s.state;
  if (state.jukeboxCount == 0) return After::kStay;
  int digit = AskSlotDigit(state, kTextJukeSaveNumber);
  if (digit >= 0 && Confirmed(state, kTextJukeWriteQuestion))
    WriteWholeFile(state, JukeboxSlotFile(digit),
                   JukeboxFileText(QueuedEntries(state), kNoPosition));
  ShowPath(state);
  return After::kStay;
}

// A slot that is no regular file (a folder, a FIFO, a link to a device) holds no queue: it is
// not there, as one that is missing is not.
bool IsRegularFile(SharedState& state, const std::string& name) {
  std::string nothing;
  return state.dos.ReadFile(name, nothing, 0) != kErrPathAccess;
}

After LoadKey(SlotScreen& s) {
  SharedState& state = s.state;
  for (int digit; (digit = AskSlotDigit(state, kTextJukeLoadNumber)) >= 0;) {
    const std::string name = JukeboxSlotFile(digit);
    if (!FileExists(state, "", "", name) || !IsRegularFile(state, name)) {
      ShowStatus(state, kTextFileNotFound, kColourNormal);
      WaitKey(state);
      continue;
    }
    std::string bytes;
    if (ReadJukeboxBytes(state, name, bytes)) {
      JukeboxFile file = ReadJukeboxFile(state, bytes, false);
      ClearJukebox(state);
      std::copy_n(file.entries.begin(), file.count, state.jukebox.begin());
      state.jukeboxCount = file.count;
    }
    break;
  }
  ShowPath(state);
  ShowSlots(s);
  return After::kStay;
}

After PlayKey(SlotScreen& s) {
  SharedState& state = s.state;
  if (state.jukeboxCount == 0) return After::kStay;
  if (!WriteWholeFile(state, RunningJukeboxPath(state), JukeboxFileText(QueuedEntries(state), 0)))
    return After::kStay;
  if (!WriteResumeFile(state, state.topIndex, state.cursorRow)) {
    DeleteRunningJukebox(state);
    return After::kStay;
  }
  SaveSettings(state);
  JukeboxStep(state, JukeboxCaller::kPlayKey);
  return After::kLeave;
}

After LeaveKey(SlotScreen&) {
  return After::kLeave;
}

struct SlotKey {
  std::array<std::string_view, 2> keys;
  After (*command)(SlotScreen&);
};

const std::array<SlotKey, 10> kSlotKeys = {{
    {{kKeyUp, {}}, CursorUp},
    {{kKeyDown, {}}, CursorDown},
    {{kKeyDel, {}}, PushKey},
    {{kKeyIns, {}}, PopKey},
    {{"C", "c"}, ClearKey},
    {{"S", "s"}, SaveKey},
    {{"L", "l"}, LoadKey},
    {{"P", "p"}, PlayKey},
    {{kKeyEsc, {}}, LeaveKey},
    {{kKeyReturn, {}}, LeaveKey},
}};

// A current drive that goes not ready while the screen waits closes it, as ESC does.
std::string WaitSlotKey(SharedState& state) {
  std::string key;
  while (key.empty()) {
    key = state.keys.ReadKey(kKeyPollMs);
    if (!DriveReady(state, state.currentDrive[0])) key = kKeyEsc;
  }
  return key;
}

void OpenSlotScreen(SlotScreen& s) {
  SharedState& state = s.state;
  ListAreaLine(state, kDividerX, kLineErased);
  ListAreaLine(state, kJukeboxDividerX, kLineFrame);
  ClearListArea(state);
  for (const KeyHelpLine& line : kKeyHelp)
    PrintAt(state, line.row, kKeyHelpColumn, kColourNormal, line.text);
  ShowSlots(s);
}

void CloseSlotScreen(SharedState& state) {
  ListAreaLine(state, kDividerX, kLineFrame);
  ListAreaLine(state, kJukeboxDividerX, kLineErased);
  ClearListArea(state);
  DrawPage(state, state.topIndex);
}

}  // namespace

std::string JukeboxSlotFile(int digit) {
  std::string name(kJukeboxSlotPattern);
  name[name.find('#')] = static_cast<char>('0' + digit);
  return name;
}

bool IsJukeboxEntry(std::string_view entry) {
  if (entry.size() < 3 + kNameWidth || entry.size() > kMaxJukeboxEntryBytes) return false;
  if (entry[0] < 'A' || entry[0] > 'Z' || entry[1] != ':' || entry[2] != '\\') return false;
  return IsDirectoryText(DirectoryOf(entry).substr(3)) && IsNameField(NameFieldOf(entry));
}

JukeboxFile ReadJukeboxFile(SharedState& state, std::string_view bytes, bool withPosition) {
  JukeboxFile file;
  LineReader reader(bytes);
  if (reader.AtEnd()) return file;
  const long count = reader.ReadNumber(state);
  long position = kNoPosition;
  if (withPosition && !reader.AtEnd()) position = reader.ReadNumber(state);
  if (position < 0 || position > count) position = kNoPosition;
  // A position counts the lines of the file; lines left out do not count among the entries.
  int keptBefore = 0;
  for (long line = 0; line < count && line < kMaxJukebox && !reader.AtEnd(); ++line) {
    std::string entry = reader.ReadLine(state);
    if (!IsJukeboxEntry(entry)) continue;
    file.entries[file.count++] = std::move(entry);
    if (line < position) ++keptBefore;
  }
  if (position != kNoPosition) file.position = keptBefore;
  return file;
}

std::string JukeboxFileText(std::span<const std::string> entries, int position) {
  std::string text = NumberText(static_cast<long long>(entries.size())) + "\r\n";
  if (position != kNoPosition) text += NumberText(position) + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

bool PushJukeboxEntry(SharedState& state, int slot) {
  JukeboxStack& stack = state.jukeboxStack;
  if (slot < 0 || slot >= state.jukeboxCount || stack.count >= kMaxJukebox) return false;
  auto queue = state.jukebox.begin();
  stack.entries[stack.count++] = queue[slot];
  std::move(queue + slot + 1, queue + state.jukeboxCount, queue + slot);
  queue[--state.jukeboxCount] = BlankSlot();
  return true;
}

bool PopJukeboxEntry(SharedState& state, int slot) {
  JukeboxStack& stack = state.jukeboxStack;
  if (stack.count == 0 || state.jukeboxCount >= kMaxJukebox) return false;
  // Below the last entry it would leave a gap in the queue: it goes to the end instead.
  slot = std::clamp(slot, 0, state.jukeboxCount);
  auto queue = state.jukebox.begin();
  std::move_backward(queue + slot, queue + state.jukeboxCount, queue + state.jukeboxCount + 1);
  queue[slot] = std::move(stack.entries[--stack.count]);
  ++state.jukeboxCount;
  return true;
}

void JukeboxScreen(SharedState& state) {
  SlotScreen s{state, ListWindow{}, ListRows{}};
  s.rows.draw = [&state](int row, int slot, int colour) { DrawSlot(state, row, slot, colour); };
  OpenSlotScreen(s);
  for (;;) {
    DrawWindowCursor(s.window, s.rows, state.cursorColour);
    const std::string key = WaitSlotKey(state);
    auto row = std::find_if(kSlotKeys.begin(), kSlotKeys.end(), [&](const SlotKey& k) {
      return key == k.keys[0] || (!k.keys[1].empty() && key == k.keys[1]);
    });
    if (row != kSlotKeys.end() && row->command(s) == After::kLeave) break;
  }
  CloseSlotScreen(state);
}

void JukeboxStep(SharedState& state, JukeboxCaller caller) {
  if (state.keys.CtrlHeld()) {
    if (AskToStop(state)) {
      DeleteRunningJukebox(state);
      if (caller == JukeboxCaller::kPlayKey) BackToTheList(state);
      return;
    }
    // The CTRL that asked has had its answer: it must not ask again at the next start.
    state.keys.ResetKeyboard();
  } else if (state.keys.CtrlHeld()) {
    // CTRL held by now, although the first test found it up: the step does nothing more.
    if (caller == JukeboxCaller::kPlayKey) BackToTheList(state);
    return;
  }
  std::string bytes;
  // A file that is gone raises its error to the trap, which ends the program.
  if (ReadJukeboxBytes(state, RunningJukeboxPath(state), bytes)) {
    DeleteFile(state, RunningJukeboxPath(state));
    PlayFromPosition(state, ReadJukeboxFile(state, bytes, true), caller);
  }
  if (caller == JukeboxCaller::kPlayKey) BackToTheList(state);
}

}  // namespace kv
