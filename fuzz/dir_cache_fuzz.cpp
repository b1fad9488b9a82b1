// Any bytes as QRXDIR.DAT: read as the listing of its directory, shown, and merged into a scan of
// the files that are really there. No crash, no hang, no read outside a buffer, never more
// entries than the table holds, and every field at its width. The merged scan lists exactly the
// directory's files; a name the cache knows takes what its first entry of that name says, any
// other is read from its file; only a new name rewrites the cache, and what is written reads
// back as the scan's table. The machine's drive is held in memory, so that an input costs no
// system call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/dir_cache.h"
#include "catalogue/scan.h"
#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/shared_state.h"
#include "frame/text_util.h"
#include "fuzz/fuzz_machine.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/memory_files.h"
#include "platform/machine/text_screen.h"
#include "screen/list_view.h"
#include "screen/status_area.h"
#include "tests/support/scripted_keys.h"

namespace {

using kv::fuzz::Check;

// .MID is bound twice, so that a scan lists each song twice and the merge meets repeated names.
std::string Configuration() {
  kv::SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.exec = {".MID=1", ".RCP=1", ".MAG=2", ".PI =2"};
  configuration.companions = {".LYR=1 +"};
  configuration.programs = {".MID=VIEW.EXE %"};
  configuration.qrxOpt = {"S1"};
  return configuration.Text();
}

constexpr std::string_view kDir = "SONGS\\";
constexpr std::string_view kPath = "A:\\SONGS\\";

// One machine for the whole run: drive A: over a folder in memory, a directory of a few listed
// files (one without an 8.3 name, one too short for a title, one with a companion), and the
// scan's own table of it without a cache, to hold every merged scan against.
struct Harness {
  kv::MemoryFiles files;
  const std::string folder = "/fuzz/A/SONGS";
  kv::GraphicsMemory graphics;
  kv::TextScreen screen{graphics};
  kv::ScriptedKeys keys;
  std::unique_ptr<kv::DosServices> dos;
  std::unique_ptr<kv::SharedState> state;
  std::vector<kv::FileEntry> fresh;  // the scan without a cache

  Harness() {
    files.MakeFolder(folder + "/SUB");
    files.MakeFolder("/fuzz/config");
    files.PutFile(folder + "/SONG.MID", kv::MakeMidiFile("Song"));
    files.PutFile(folder + "/SONG.LYR", "la la\r\n");
    files.PutFile(folder + "/Evening melody.mid", kv::MakeMidiFile("Evening"));
    files.PutFile(folder + "/tiny.mid", std::string(10, '\xff'));
    files.PutFile(folder + "/ZERO.MID", "");
    files.PutFile(folder + "/TUNE.RCP", kv::MakeRcpFile("Tune"));
    files.PutFile(folder + "/PIC.PI", kv::MakePiFile("by User"));
    files.PutFile(folder + "/PIC.MAG", kv::MakeMagFile("Moon\r\nnight"));
    files.PutFile(folder + "/README.TXT", "not listed\r\n");
    kv::MachineState machine;
    machine.drives[0] = kv::DriveMapping{"/fuzz/A", false};
    dos = std::make_unique<kv::DosServices>(machine, "", "/fuzz/config", &files);
    state = std::make_unique<kv::SharedState>(kv::Platform{&screen, &keys, dos.get(), &graphics});
    kv::ParseConfiguration(*state, Configuration());
    state->currentDrive = "A:\\";
    state->currentDir = std::string(kDir);
    kv::ScanDirectory(*state, kPath, kv::StatusProgress(*state));
    fresh.assign(state->fileTable.begin(), state->fileTable.begin() + state->fileCount);
    // Three songs listed twice, a song, two pictures.
    Check(fresh.size() == 9);
  }
};

Harness& TheHarness() {
  static Harness* harness = new Harness;
  return *harness;
}

// Every entry at its width, and nothing left behind the last one.
void CheckTable(const kv::SharedState& state) {
  Check(state.fileCount >= 0 && state.fileCount <= kv::kMaxFiles);
  for (int i = 0; i < kv::kFileSlots; ++i) {
    const kv::FileEntry& entry = state.fileTable[i];
    Check(entry.name.size() == kv::kNameWidth);
    Check(entry.title.size() == kv::kTitleWidth);
    Check(entry.fileCommand.size() <= kv::kMaxFileCommandBytes);
    static const std::string kEmptyName = kv::Blanks(kv::kNameWidth);
    if (i >= state.fileCount) Check(entry.name == kEmptyName);
  }
}

bool SameEntry(const kv::FileEntry& a, const kv::FileEntry& b) {
  return a.name == b.name && a.title == b.title && a.companion == b.companion &&
         a.fileCommand == b.fileCommand;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Harness& h = TheHarness();
  kv::SharedState& state = *h.state;
  const std::string cacheHost = h.folder + "/" + std::string(kv::kDirCacheFile);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  h.files.PutFile(cacheHost, bytes);
  // The file was replaced behind the emulator's back.
  state.dos.ForgetListings();
  state.errorFlag = false;
  state.topIndex = 0;
  state.cursorRow = 0;

  // What the cache says, as the listing of option U "-" shows it.
  std::vector<kv::FileEntry> cached;
  bool cacheKnown = false;
  try {
    kv::ReadDirCache(state);
    CheckTable(state);
    cached.assign(state.fileTable.begin(), state.fileTable.begin() + state.fileCount);
    // The merge reads one entry more than the table holds; a full table leaves it unknown.
    cacheKnown = state.fileCount < kv::kMaxFiles;
    kv::BuildView(state);
    Check(state.viewCount >= 0 && state.viewCount <= kv::kMaxFiles);
    kv::DrawPage(state, state.topIndex);
  } catch (const kv::FatalError&) {
    // A cache the program cannot use ends it through the error screen: acceptable.
  }

  try {
    kv::ScanDirectory(state, kPath, kv::StatusProgress(state));
    CheckTable(state);
    Check(state.fileCount == static_cast<int>(h.fresh.size()));
    // The names are the directory's; what the cache knows of a name comes from its first entry
    // of that name, and a name it does not know is read from the file.
    bool newName = false;
    for (int j = 0; j < state.fileCount; ++j) {
      const kv::FileEntry& entry = state.fileTable[j];
      Check(entry.name == h.fresh[j].name);
      auto known = std::find_if(cached.begin(), cached.end(),
                                [&](const kv::FileEntry& c) { return c.name == entry.name; });
      if (known != cached.end()) {
        Check(SameEntry(entry, *known));
      } else if (cacheKnown) {
        Check(SameEntry(entry, h.fresh[j]));
        newName = true;
      }
    }

    // Only a new name rewrites the cache, and what it writes reads back as the scan's table.
    std::string after = h.files.Contents(cacheHost);
    if (cacheKnown) Check((after != bytes) == newName);
    if (after != bytes) {
      std::vector<kv::FileEntry> scanned(state.fileTable.begin(),
                                         state.fileTable.begin() + state.fileCount);
      kv::ReadDirCache(state);
      Check(state.fileCount == static_cast<int>(scanned.size()));
      for (int i = 0; i < state.fileCount; ++i) Check(SameEntry(state.fileTable[i], scanned[i]));
    }
  } catch (const kv::FatalError&) {
  }
  return 0;
}
