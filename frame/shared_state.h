// The one process-wide state record. Every operation of the selector takes it by reference and
// reads and writes its fields directly; the tables have fixed capacities and never grow.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frame/text_util.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/dos_memory.h"
#include "platform/machine/expanded_memory.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "platform/terminal/program_runner.h"

namespace kv {

// Capacities. Where a table has one slot more than it uses, the operations that reset marks clear
// the extra slot too.
inline constexpr int kMaxFiles = 500;
inline constexpr int kFileSlots = 501;
inline constexpr int kPageRows = 20;
inline constexpr int kMaxJukebox = 20;
inline constexpr int kJukeboxSlots = 21;
inline constexpr int kMaxPathDepth = 10;
inline constexpr int kPathSlots = 11;
inline constexpr int kDirListSlots = 101;
inline constexpr int kMaxDirList = 100;
inline constexpr int kErrorTextCount = 78;
inline constexpr int kPlayerSlots = 10;  // players 1..9; slot 0 stays empty
inline constexpr int kMaxPlayers = 9;
inline constexpr int kExecRows = 20;
inline constexpr int kCompanionRows = 10;
inline constexpr int kProgramRows = 20;
inline constexpr int kDirectRows = 21;
inline constexpr int kShowFlagRows = 20;
inline constexpr int kOptionSlots = 51;  // options 0..50 of each player
inline constexpr int kGroupSlots = 11;   // choice groups 1..10
inline constexpr int kChoiceSlots = 21;  // choices 1..20 of a group
inline constexpr int kPaletteColours = 16;

// Widths of the fixed text fields, in Shift JIS bytes.
inline constexpr int kNameWidth = 12;
inline constexpr int kBaseWidth = 8;
inline constexpr int kExtWidth = 4;
inline constexpr int kTitleWidth = 64;
inline constexpr int kCodeWidth = 6;
inline constexpr int kPlayerNameWidth = 5;
inline constexpr int kLabelWidth = 64;
inline constexpr int kStatusWidth = 35;  // the StatusArea, row 1 columns 45..79
inline constexpr int kStatusColumn = 45;
inline constexpr int kJukeboxShownWidth = 42;

// Flags of ShowFlags.
inline constexpr int kShown = -1;
inline constexpr int kHidden = 0;

struct FileEntry {
  std::string name = Blanks(kNameWidth);
  std::string title = Blanks(kTitleWidth);
  char companion = ' ';
  std::string fileCommand;
};

struct ViewEntry {
  FileEntry file;
  char mark = ' ';
};

struct Player {
  std::string name = Blanks(kPlayerNameWidth);
  std::string command;
  char optionSwitch = ' ';
};

struct ExecRow {
  std::string extension = Blanks(kExtWidth);
  int player = 0;
};

struct CompanionRow {
  std::string extension = Blanks(kExtWidth);
  int player = 0;
  char mark = ' ';
};

struct ProgramRow {
  std::string extension = Blanks(kExtWidth);
  std::string commandTemplate;
};

struct DirectRow {
  std::string path;
  std::string label;
};

struct PlayerOption {
  std::string code = Blanks(kCodeWidth);
  std::string text;   // label, blank-padded to 64
  std::string state;  // encoded option state, see config/configuration.h
};

struct Choice {
  std::string code = Blanks(kCodeWidth);
  std::string text;
};

struct OptionMenus {
  std::array<std::array<PlayerOption, kOptionSlots>, kPlayerSlots> options;  // [player][option]
  std::array<std::array<Choice, kChoiceSlots>, kGroupSlots> choices;         // [group][choice]
  std::array<int, kPlayerSlots> optionCount{};
};

// Jukebox entries taken off the queue with DEL, the last one taken on top; INS puts it back. It
// lives for one run of the selector and is not saved.
struct JukeboxStack {
  std::array<std::string, kMaxJukebox> entries;
  int count = 0;
};

struct Platform {
  TextScreen* screen = nullptr;
  KeyInput* keys = nullptr;
  DosServices* dos = nullptr;
  GraphicsMemory* graphics = nullptr;
  ProgramRunner* runner = nullptr;  // null: no program can be run from the selector
  // Expanded memory and the memory bus; null: the machine has no manager and no palette driver.
  ExpandedMemory* ems = nullptr;
  DosMemory* memory = nullptr;
};

struct SharedState {
  explicit SharedState(Platform p);

  Platform platform;
  TextScreen& screen;
  KeyInput& keys;
  DosServices& dos;

  // The files of the current directory and the rows the list shows.
  std::array<FileEntry, kFileSlots> fileTable;
  int fileCount = 0;
  std::array<ViewEntry, kFileSlots> viewTable;
  int viewCount = 0;
  std::array<int, kFileSlots> markOrder;

  // The list view.
  int topIndex = 0;
  int cursorRow = 0;
  int markMode = 0;
  int markCount = 0;
  int cursorColour = 0;
  std::string searchText;  // what "/" looked for last (Shift JIS), for "n"

  // A notice for the StatusArea once the command that left it is done (the scan's count of the
  // files it could not list), and whether a notice stands there in place of the path until the
  // next key.
  std::string pendingNotice;
  bool noticeShown = false;

  // Where the list is.
  std::string currentDrive = Blanks(3);  // "A:\"
  std::string currentDir;                // "MUSIC\RCP\", empty for the root
  std::array<std::string, kPathSlots> pathParts;
  int pathDepth = 0;
  std::array<std::string, kDriveLetters> savedDirs;
  std::array<std::string, kDirListSlots> dirList;
  int dirCount = 0;

  std::array<std::string, kJukeboxSlots> jukebox;
  int jukeboxCount = 0;
  JukeboxStack jukeboxStack;

  // Configuration.
  std::array<Player, kPlayerSlots> players;
  int playerCount = 0;
  std::array<ExecRow, kExecRows> execTable;
  int execCount = 0;
  std::array<CompanionRow, kCompanionRows> companionTable;
  int companionCount = 0;
  std::array<ProgramRow, kProgramRows> programTable;
  int programCount = 0;
  std::array<DirectRow, kDirectRows> directTable;
  std::array<std::array<int, 3>, kShowFlagRows> showFlags{};
  std::array<char, 26> qrxOpt{};  // '\0' for a letter the configuration does not set
  OptionMenus menus;
  std::array<std::string, kErrorTextCount> errorTexts;
  std::array<std::array<int, 3>, kPaletteColours> palette{};  // blue, red, green

  // Environment and launch.
  std::string launchKind;  // ".BAT", ".COM" or empty
  std::string homeDir;
  bool returnedFromHandOff = false;
  // QRXSAVE.DAT as ReadResumeHeader read it, for LoadResumedListing, so that it is read once.
  std::string resumeBytes;
  bool resumeRead = false;

  bool errorFlag = false;
  SearchArea searchArea{};

  int menuIndex = 0;
};

// The value of a QRXOPT letter, '\0' when the configuration sets none.
inline char QrxOpt(const SharedState& state, char letter) {
  return state.qrxOpt[letter - 'A'];
}

}  // namespace kv
