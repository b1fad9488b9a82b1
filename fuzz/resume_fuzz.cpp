// Any bytes as QRXSAVE.DAT: read at a new start, first its header (drive, directory, list
// position) and then the listing and the jukebox. No crash, no hang, no read outside a buffer;
// the start stands on a drive root at a depth the path table holds, the tables hold no more than
// they can, the cursor stands on the list, the file is gone once read, and its entries read as
// the same lines of a directory cache would. The machine's drive is held in memory, so that an
// input costs no system call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/navigation.h"
#include "catalogue/text_file.h"
#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/shared_state.h"
#include "frame/text_util.h"
#include "fuzz/fuzz_machine.h"
#include "handoff/resume_state.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/memory_files.h"
#include "platform/machine/text_screen.h"
#include "tests/support/scripted_keys.h"

namespace {

using kv::fuzz::Check;

std::string Configuration() {
  kv::SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.exec = {".MID=1", ".RCP=1", ".PI =2"};
  configuration.programs = {".DOC=EDIT.EXE %"};
  configuration.qrxOpt = {"S1"};
  return configuration.Text();
}

constexpr std::string_view kHomeDir = "A:\\TMP\\";
// Where the listing part of a resume file is read again as a directory cache.
constexpr std::string_view kCompareDir = "CMP\\";
// Enough answers for every notice a start can show; the rest are taken back after each input.
constexpr int kAnswerKeys = 4;

// One machine for the whole run: drive A: over a folder in memory whose TMP folder is HomeDir,
// with a music folder as A:'s current directory, where a start without a usable header begins.
struct Harness {
  kv::MemoryFiles files;
  const std::string resumeHost = "/fuzz/A/TMP/" + std::string(kv::kResumeFile);
  const std::string cacheHost = "/fuzz/A/CMP/" + std::string(kv::kDirCacheFile);
  kv::GraphicsMemory graphics;
  kv::TextScreen screen{graphics};
  kv::ScriptedKeys keys;
  std::unique_ptr<kv::DosServices> dos;
  std::unique_ptr<kv::SharedState> state;

  Harness() {
    files.MakeFolder("/fuzz/A/TMP");
    files.MakeFolder("/fuzz/A/MUSIC");
    files.MakeFolder("/fuzz/A/CMP");
    files.MakeFolder("/fuzz/config");
    kv::MachineState machine;
    machine.drives[0] = kv::DriveMapping{"/fuzz/A", false};
    machine.currentDirs[0] = "MUSIC";
    dos = std::make_unique<kv::DosServices>(machine, "", "/fuzz/config", &files);
    state = std::make_unique<kv::SharedState>(kv::Platform{&screen, &keys, dos.get(), &graphics});
    kv::ParseConfiguration(*state, Configuration());
    state->homeDir = std::string(kHomeDir);
  }
};

Harness& TheHarness() {
  static Harness* harness = new Harness;
  return *harness;
}

void WriteResumeFile(Harness& h, std::string_view bytes) {
  h.files.PutFile(h.resumeHost, bytes);
  h.dos->ForgetListings();
}

// A fresh start's position, before anything is read.
void ResetPosition(kv::SharedState& state) {
  state.currentDrive = kv::Blanks(3);
  state.currentDir.clear();
  state.topIndex = 0;
  state.cursorRow = 0;
  state.errorFlag = false;
}

void TakeBackAnswers(kv::ScriptedKeys& keys) {
  while (keys.pending() > 0) keys.ReadKey(1);
}

void CheckHeader(const kv::SharedState& state) {
  const std::string& drive = state.currentDrive;
  Check(drive.size() == 3 && drive[0] >= 'A' && drive[0] <= 'Z' && drive[1] == ':' &&
        drive[2] == '\\');
  Check(kv::PathComponents(state.currentDir) <= kv::kMaxPathDepth);
}

void CheckListing(const kv::SharedState& state) {
  Check(state.fileCount >= 0 && state.fileCount <= kv::kMaxFiles);
  Check(state.jukeboxCount >= 0 && state.jukeboxCount <= kv::kMaxJukebox);
  Check(state.viewCount >= 0 && state.viewCount <= kv::kMaxFiles);
  for (int i = 0; i < kv::kFileSlots; ++i) {
    const kv::FileEntry& entry = state.fileTable[i];
    Check(entry.name.size() == kv::kNameWidth);
    Check(entry.title.size() == kv::kTitleWidth);
    Check(entry.fileCommand.size() <= kv::kMaxFileCommandBytes);
    static const std::string kEmptyName = kv::Blanks(kv::kNameWidth);
    if (i >= state.fileCount) Check(entry.name == kEmptyName);
  }
  static const std::string kEmptySlot = kv::Blanks(kv::kJukeboxShownWidth);
  for (int k = state.jukeboxCount; k < kv::kJukeboxSlots; ++k)
    Check(state.jukebox[k] == kEmptySlot);
  // The cursor stands on a row of the list, and the page starts within it.
  int lastTop = state.viewCount > kv::kPageRows ? state.viewCount - kv::kPageRows : 0;
  Check(state.topIndex >= 0 && state.topIndex <= lastTop);
  int rows = state.viewCount - state.topIndex;
  if (rows > kv::kPageRows) rows = kv::kPageRows;
  Check(state.cursorRow >= 0 && state.cursorRow <= (rows > 0 ? rows - 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Harness& h = TheHarness();
  kv::SharedState& state = *h.state;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The start-up order: the header, then the listing from the same file.
  WriteResumeFile(h, bytes);
  ResetPosition(state);
  for (int k = 0; k < kAnswerKeys; ++k) h.keys.Push("\r");
  try {
    kv::ReadResumeHeader(state);
    CheckHeader(state);
    kv::LoadResumedListing(state);
    CheckListing(state);
    Check(!h.files.Exists(h.resumeHost));
  } catch (const kv::FatalError&) {
    // Ends the program through the error screen: acceptable for a file it cannot use.
  }
  TakeBackAnswers(h.keys);

  // The listing alone, from a position no header gave. Its entries follow the same rules as
  // those of QRXDIR.DAT, so the lines after the header, as a cache, give the same table.
  WriteResumeFile(h, bytes);
  ResetPosition(state);
  state.currentDrive = "A:\\";
  state.topIndex = 1000;
  state.cursorRow = -3;
  try {
    kv::LoadResumedListing(state);
    CheckListing(state);
    Check(!h.files.Exists(h.resumeHost));
    std::vector<kv::FileEntry> resumed(state.fileTable.begin(),
                                       state.fileTable.begin() + state.fileCount);

    kv::LineReader reader(bytes);
    for (int k = 0; k < 4 && !reader.AtEnd(); ++k) reader.ReadLine(state);
    h.files.PutFile(h.cacheHost, reader.rest());
    h.dos->ForgetListings();
    state.currentDir = std::string(kCompareDir);
    kv::ReadDirCache(state);
    Check(state.fileCount == static_cast<int>(resumed.size()));
    for (int i = 0; i < state.fileCount; ++i) {
      const kv::FileEntry& a = state.fileTable[i];
      const kv::FileEntry& b = resumed[i];
      Check(a.name == b.name && a.title == b.title && a.companion == b.companion &&
            a.fileCommand == b.fileCommand);
    }
  } catch (const kv::FatalError&) {
  }
  return 0;
}
