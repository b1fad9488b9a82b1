/*
 * Ends the selector by leaving a CHILD.BAT behind and throwing ProgramEnd. A play resolves the
 * player, saves what the next start needs, builds the command line and only then writes the batch.
 * HandOff returns to its caller only when that command line is refused, so the player list and the
 * jukebox chain treat a return as a failed play and go on.
 */
#include "handoff/hand_off.h"

#include "catalogue/dir_cache.h"
#include "catalogue/file_services.h"
#include "config/player_choice.h"
#include "frame/error_trap.h"
#include "graphics/screen_copy.h"
#include "handoff/resume_state.h"

namespace kv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// "CD " and a directory without its trailing backslash ("CD A:\" for a root).
std::string CdLine(const std::string& drive, const std::string& dir) {
  std::string path = drive + dir;
  // "A:\" with "SONGS\" becomes "A:\SONGS", while an empty directory keeps the root's backslash.
  // The test is by Shift-JIS character because the second byte of a double-byte character can
  // equal a backslash.
  if (!dir.empty() && EndsWithSjis(path, '\\')) path.pop_back();
  return "CD " + path;
}

// The per-file command of the file played: its own entry's, never another file's.
std::string FileCommandOf(const SharedState& state, std::string_view name, HandOffMode mode) {
  if (mode == HandOffMode::kJukebox) return {};
  const ViewEntry& cursor = state.viewTable[state.topIndex + state.cursorRow];
  if (cursor.file.name == name) return cursor.file.fileCommand;
  for (int i = 0; i < state.viewCount; ++i)
    if (state.viewTable[i].file.name == name) return state.viewTable[i].file.fileCommand;
  return {};
}

}  // namespace

std::string ExitBatch() {
  return "SET QBGRPNEC=\r\nSET QRX=\r\nCLS\r\nDEL CHILD.BAT";
}

std::string PlayBatch(const SharedState& state, const std::string& commandLine,
                      const std::string& returnDir, int defaultDrive, const std::string& code) {
  std::string text = "@ECHO OFF";
  text += kLineEnd;
  // CD does not change the current drive, so the drive is selected by a line of its own.
  text += state.currentDrive.substr(0, 2) + std::string(kLineEnd);
  text += CdLine(state.currentDrive, state.currentDir) + std::string(kLineEnd);
  text += commandLine + std::string(kLineEnd);
  text += CdLine(state.currentDrive, returnDir) + std::string(kLineEnd);
  text += std::string(1, static_cast<char>('A' + defaultDrive)) + ":" + std::string(kLineEnd);
  text += "SET QRX=" + code + std::string(kLineEnd);
  // Stays last: a batch started without CALL does not return to the one that started it.
  if (state.launchKind == ".BAT") text += kLauncherBatch;
  return text;
}

void PlayWithChosenPlayer(SharedState& state) {
  if (!OpenPlayerChoice(state)) return;
  const std::string name = state.viewTable[state.topIndex + state.cursorRow].file.name;
  int player = 1;
  // A play that cannot be handed off (its command line too long) leaves the list open.
  while (ChoosePlayer(state, player)) {
    // HandOff overwrites its number with the resolved player, so a copy keeps the list's own
    // choice.
    int playerNo = player;
    HandOff(state, name, state.players[player].command, playerNo, HandOffMode::kNormal);
  }
}

void WriteExitBatch(SharedState& state) {
  if (FileExists(state, "", "", kChildBatch)) DeleteFile(state, kChildBatch);
  WriteWholeFile(state, kChildBatch, ExitBatch());
}

void HandOff(SharedState& state, std::string_view name, std::string_view playerCommand,
             int& playerNo, HandOffMode mode) {
  if (name.empty()) {
    WriteExitBatch(state);
    throw ProgramEnd{0};
  }
  if (FileExists(state, "", "", kChildBatch)) DeleteFile(state, kChildBatch);

  Resolution resolution = ResolvePlayer(state, name, playerCommand, playerNo);
  playerNo = resolution.player;
  std::string code = resolution.kind;
  if (mode == HandOffMode::kNormal) {
    int top = state.topIndex, row = state.cursorRow;
    if (resolution.advance) {
      // Only the saved position moves on: one row down, or on the last row the page scrolls by one
      // instead.
      if (row < kPageRows - 1) {
        ++row;
      } else {
        ++top;
      }
    }
    WriteResumeFile(state, top, row);
    SaveSettings(state);
    if (code != "1" && QrxOpt(state, 'E') == '+' && QrxOpt(state, 'V') == '+') {
      code = "2";
      SaveGraphics(state, kGraphicsHandle1, kGraphicsHandle2);
    }
  } else {
    code = "3";
  }

  auto line = BuildCommandLine(state, resolution, FileCommandOf(state, name, mode));
  int drive = state.currentDrive[0] - 'A';
  // Taken before the batch runs, since its first CD changes this drive's current directory.
  std::string returnDir = GetCurrentDir(state, drive);
  int defaultDrive = DefaultDrive(state);
  if (!line) {
    // BuildCommandLine has shown why; nothing of this play may survive it.
    if (mode == HandOffMode::kNormal) DeleteResumeFile(state);
    return;
  }
  state.screen.ClearText();
  WriteWholeFile(state, kChildBatch, PlayBatch(state, *line, returnDir, defaultDrive, code));
  throw ProgramEnd{0};
}

}  // namespace kv
