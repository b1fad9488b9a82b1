// Any bytes as a jukebox file: read as a slot file and as QRXJUKE.BOX, and run as the next step of
// a chain at a start with QRX=3. No crash, no hang, no read outside a buffer; what is read is at
// most the 20 entries of the table, each one an entry the J key could have stored, with a
// position on them; written out and read again it is the same; and a step either hands off a
// file that is there, leaving the position after it, or ends the chain with the file gone.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/shared_state.h"
#include "frame/text_util.h"
#include "fuzz/fuzz_machine.h"
#include "handoff/jukebox.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "tests/support/scripted_keys.h"

namespace {

namespace fs = std::filesystem;
using kv::fuzz::Check;
using kv::fuzz::ReadHostFile;
using kv::fuzz::WriteHostFile;

std::string Configuration() {
  kv::SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.players = {"1:MIDI =playa\t/", "2:VIEW =viewb\t-"};
  configuration.exec = {".MID=1", ".RCP=1", ".PI =2"};
  configuration.qrxOpt = {"S1"};
  return configuration.Text();
}

constexpr std::string_view kHomeDir = "A:\\TMP\\";
// Enough answers for every notice a step can show (one for each entry named as missing); the
// rest are taken back after each input.
constexpr int kAnswerKeys = kv::kMaxJukebox + 4;

// One machine for the whole run: drive A: over a temporary folder whose TMP folder is HomeDir,
// with a few songs that entries can name (the seeds do), and the configuration folder where the
// play batch is written.
struct Harness {
  fs::path root = kv::fuzz::MakeRoot("kotavine-fuzz-jukebox-");
  fs::path boxHost = root / "A" / "TMP" / std::string(kv::kRunningJukeboxFile);
  fs::path batchHost = root / "config" / "CHILD.BAT";
  kv::GraphicsMemory graphics;
  kv::TextScreen screen{graphics};
  kv::ScriptedKeys keys;
  std::unique_ptr<kv::DosServices> dos;
  std::unique_ptr<kv::SharedState> state;

  Harness() {
    fs::create_directories(root / "A" / "TMP");
    fs::create_directories(root / "A" / "MUSIC" / "PICS");
    fs::create_directories(root / "config");
    for (const char* name : {"MUSIC/ONE.MID", "MUSIC/TWO.RCP", "MUSIC/PICS/MOON.PI"})
      WriteHostFile(root / "A" / name, kv::MakeMidiFile(name));
    kv::MachineState machine;
    machine.drives[0] = kv::DriveMapping{(root / "A").string(), false};
    machine.drives[1] = kv::DriveMapping{(root / "B").string(), true};  // no disk
    machine.currentDirs[0] = "MUSIC";
    dos = std::make_unique<kv::DosServices>(machine, "", (root / "config").string());
    state = std::make_unique<kv::SharedState>(kv::Platform{&screen, &keys, dos.get(), &graphics});
    kv::ParseConfiguration(*state, Configuration());
    state->launchKind = ".COM";
    state->homeDir = std::string(kHomeDir);
  }
};

Harness& TheHarness() {
  static Harness* harness = new Harness;
  return *harness;
}

void CheckRead(const kv::JukeboxFile& file, bool withPosition) {
  Check(file.count >= 0 && file.count <= kv::kMaxJukebox);
  for (int i = 0; i < file.count; ++i) Check(kv::IsJukeboxEntry(file.entries[i]));
  if (!withPosition) Check(file.position == kv::kNoPosition);
  Check(file.position == kv::kNoPosition || (file.position >= 0 && file.position <= file.count));
}

std::span<const std::string> Entries(const kv::JukeboxFile& file) {
  return std::span<const std::string>(file.entries).first(file.count);
}

void CheckSameAgain(kv::SharedState& state, const kv::JukeboxFile& file, bool withPosition) {
  if (withPosition && file.position == kv::kNoPosition) return;
  kv::JukeboxFile again = kv::ReadJukeboxFile(
      state, kv::JukeboxFileText(Entries(file), withPosition ? file.position : kv::kNoPosition),
      withPosition);
  Check(again.count == file.count && again.position == file.position);
  for (int i = 0; i < file.count; ++i) Check(again.entries[i] == file.entries[i]);
}

void TakeBackAnswers(kv::ScriptedKeys& keys) {
  while (keys.pending() > 0) keys.ReadKey(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Harness& h = TheHarness();
  kv::SharedState& state = *h.state;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const kv::JukeboxFile slot = kv::ReadJukeboxFile(state, bytes, false);
  CheckRead(slot, false);
  CheckSameAgain(state, slot, false);
  const kv::JukeboxFile running = kv::ReadJukeboxFile(state, bytes, true);
  CheckRead(running, true);
  CheckSameAgain(state, running, true);

  // The step at a start with QRX=3.
  std::error_code ignored;
  fs::remove(h.batchHost, ignored);
  WriteHostFile(h.boxHost, bytes);
  h.dos->ForgetListings();
  state.currentDrive = "A:\\";
  state.currentDir.clear();
  for (int k = 0; k < kAnswerKeys; ++k) h.keys.Push("\r");
  bool handedOff = false;
  try {
    kv::JukeboxStep(state, kv::JukeboxCaller::kStartUp);
  } catch (const kv::ProgramEnd&) {
    handedOff = true;
  }
  TakeBackAnswers(h.keys);
  h.dos->ForgetListings();
  if (handedOff) {
    // The entry played stands just before the position written for the next start, and its
    // file is there.
    Check(fs::exists(h.batchHost));
    kv::JukeboxFile next = kv::ReadJukeboxFile(state, ReadHostFile(h.boxHost), true);
    Check(next.count == running.count && next.position > running.position);
    const std::string& played = next.entries[next.position - 1];
    std::string host;
    std::string dosName = kv::TrimRight(std::string_view(played).substr(played.size() - 12, 8)) +
                          kv::TrimRight(std::string_view(played).substr(played.size() - 4));
    Check(h.dos->HostPath(played.substr(0, played.size() - 12) + dosName, host) == 0);
    Check(fs::is_regular_file(host));
  } else {
    Check(!fs::exists(h.batchHost));
    Check(!fs::exists(h.boxHost));
  }
  return 0;
}
