#include "graphics/screen_copy.h"

#include "graphics/ems_access.h"
#include "graphics/io_ports.h"
#include "platform/machine/dos_memory.h"

namespace kv {
namespace {

constexpr long kBrgBytes = 3L * kPlaneBytes;  // planes B, R, G from A800:0000
constexpr long kIBytes = kPlaneBytes;         // plane I from E000:0000
constexpr int kBrgPages = 6;
constexpr int kIPages = 2;
constexpr int kGraphicsCopyPages = kBrgPages + kIPages;
constexpr int kSettingsColumns = 3;
// The record starts with the show flags, one column after another, and the player bytes follow.
// SaveSettings and ReadRecord must agree on this layout.
constexpr int kPlayerBytesOffset = kSettingsColumns * kShowFlagRows;

bool OptionOn(const SharedState& state, char letter) {
  return QrxOpt(state, letter) == '+';
}

// What the settings record asks in both directions: option E, a usable manager, a free page.
bool SettingsRecordPossible(SharedState& state) {
  // The order matters: EmsFreePages calls the manager, so it may run only once EmsStatus has found
  // it usable. With option E off the manager is not asked at all.
  return OptionOn(state, 'E') && EmsStatus(state) == kEmsUsable && EmsFreePages(state) >= 1;
}

// The record's page in physical page 0: the segment where it is read and written.
int MapRecord(SharedState& state, int handle) {
  // The returned segment shows the record only until physical page 0 is mapped to something else.
  EmsMap(state, handle, 0, 0, 1);
  return EmsPageFrame(state);
}

// The record of handle h into ShowFlags and the players of the ExecTable.
void ReadRecord(SharedState& state, int h) {
  int frame = MapRecord(state, h);
  DosMemory& memory = *state.platform.memory;
  // Only a byte of 1 means shown; any other value gives hidden.
  for (int column = 0; column < kSettingsColumns; ++column)
    for (int row = 0; row < kShowFlagRows; ++row)
      state.showFlags[row][column] =
          memory.Read(frame, column * kShowFlagRows + row) == 1 ? kShown : kHidden;
  for (int row = 0; row < kExecRows; ++row) {
    int player = memory.Read(frame, kPlayerBytesOffset + row);
    // A number no player table can hold would index beyond it; the configured one stays.
    if (player <= kMaxPlayers) state.execTable[row].player = player;
  }
}

}  // namespace

void SaveGraphics(SharedState& state, std::string_view name1, std::string_view name2) {
  if (EmsStatus(state) != kEmsUsable) return;
  // A copy left by a refused hand-off holds pages that the new copy needs, and it must not come
  // back at the next start in the place of this one.
  EmsReleaseNamed(state, name1);
  EmsReleaseNamed(state, name2);
  if (EmsFreePages(state) < kGraphicsCopyPages) return;
  int h1 = EmsAllocNamed(state, kBrgPages, name1);
  if (h1 < 0) return;
  EmsMove(state, kBrgBytes, kConventional, 0, kGraphicsBrgSegment, h1, 0, 0);
  int h2 = EmsAllocNamed(state, kIPages, name2);
  if (h2 < 0) return;
  EmsMove(state, kIBytes, kConventional, 0, kGraphicsISegment, h2, 0, 0);
}

void RestoreGraphics(SharedState& state, std::string_view name1, std::string_view name2) {
  if (EmsStatus(state) != kEmsUsable) return;
  if (int h1 = EmsFindNamed(state, name1); h1 >= 0) {
    EmsMove(state, kBrgBytes, h1, 0, 0, kConventional, 0, kGraphicsBrgSegment);
    // Freed only after the move, which still reads from the handle.
    EmsFree(state, h1);
  }
  if (int h2 = EmsFindNamed(state, name2); h2 >= 0) {
    EmsMove(state, kIBytes, h2, 0, 0, kConventional, 0, kGraphicsISegment);
    EmsFree(state, h2);
  }
}

void ReplaceGraphicsCopy(EmsMachine machine, std::string_view name1, std::string_view name2) {
  if (EmsStatus(machine) != kEmsUsable) return;
  if (int h1 = EmsFindNamed(machine, name1); h1 >= 0)
    EmsMove(machine, kBrgBytes, kConventional, 0, kGraphicsBrgSegment, h1, 0, 0);
  if (int h2 = EmsFindNamed(machine, name2); h2 >= 0)
    EmsMove(machine, kIBytes, kConventional, 0, kGraphicsISegment, h2, 0, 0);
}

void SaveSettings(SharedState& state) {
  if (!OptionOn(state, 'E') || EmsStatus(state) != kEmsUsable) return;
  // As for the graphics copy: a stale record goes before its page is counted.
  EmsReleaseNamed(state, kSettingsHandle);
  if (EmsFreePages(state) < 1) return;
  int h = EmsAllocNamed(state, 1, kSettingsHandle);
  if (h < 0) return;
  int frame = MapRecord(state, h);
  DosMemory& memory = *state.platform.memory;
  for (int column = 0; column < kSettingsColumns; ++column)
    for (int row = 0; row < kShowFlagRows; ++row)
      memory.Write(frame, column * kShowFlagRows + row,
                   state.showFlags[row][column] == kShown ? 1 : 0);
  for (int row = 0; row < kExecRows; ++row)
    memory.Write(frame, kPlayerBytesOffset + row,
                 static_cast<uint8_t>(state.execTable[row].player & 0xFF));
}

void RestoreSettings(SharedState& state) {
  // The free page is asked for here too, although nothing is allocated.
  if (!SettingsRecordPossible(state)) return;
  int h = EmsFindNamed(state, kSettingsHandle);
  if (h < 0) return;
  // Read before the release, while the mapped page still belongs to the handle.
  ReadRecord(state, h);
  EmsFree(state, h);
}

void PeekSettings(SharedState& state) {
  if (!SettingsRecordPossible(state)) return;
  if (int h = EmsFindNamed(state, kSettingsHandle); h >= 0) ReadRecord(state, h);
}

void RestoreGraphicsAfterPlay(SharedState& state) {
  if (!OptionOn(state, 'E') || EmsStatus(state) != kEmsUsable) return;
  // The first handle decides: without it nothing is restored, even if the second exists.
  if (EmsFindNamed(state, kGraphicsHandle1) < 0) return;
  RestoreGraphics(state, kGraphicsHandle1, kGraphicsHandle2);
}

void CopyGraphicsPage(SharedState& state) {
  if (!OptionOn(state, 'E') || !OptionOn(state, 'O')) return;
  // The access page chooses which graphics page the CPU reaches at the plane addresses, so the
  // same addresses are read from page 1 and written to page 0. The port returns to 0 even when
  // SaveGraphics gave up early, and later drawing then reaches page 0.
  OutPort(state, kPortAccessPage, 1);
  SaveGraphics(state, kGraphicsHandle1, kGraphicsHandle2);
  OutPort(state, kPortAccessPage, 0);
  RestoreGraphics(state, kGraphicsHandle1, kGraphicsHandle2);
}

void ReleaseSettings(SharedState& state) {
  // Unlike RestoreSettings this asks for no free page, so the record can be released even when
  // expanded memory is full.
  if (!OptionOn(state, 'E') || EmsStatus(state) != kEmsUsable) return;
  if (int h = EmsFindNamed(state, kSettingsHandle); h >= 0) EmsFree(state, h);
}

}  // namespace kv
