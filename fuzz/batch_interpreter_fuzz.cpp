// Any bytes as batch lines, run by the command interpreter over drives in memory: no crash, no
// hang; nothing it writes, deletes or re-dates lies outside the drives' folders (but the
// interpreter's own CHILD.BAT in the working directory), a planted link is replaced and never
// written through, and no line reaches a shell: every program it runs is one found on PATH by the
// line's first word, and every host path among its arguments lies on a drive.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "launcher/batch_interpreter.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/memory_files.h"

namespace {

using kv::fuzz::Check;

constexpr std::string_view kRoot = "/kv";
constexpr std::string_view kDriveA = "/kv/A";
constexpr std::string_view kDriveB = "/kv/B";
constexpr std::string_view kWorking = "/kv/config";
constexpr std::string_view kSecret = "/kv/outside/secret";
constexpr std::string_view kPlayer = "/usr/bin/player";
constexpr std::size_t kMaxInput = 4096;

bool Under(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

bool OnADrive(std::string_view path) {
  return Under(path, kDriveA) || Under(path, kDriveB);
}

// A folder a program is given or started in may also be a drive's own folder (a word "." at its
// root names it).
bool ADriveOrOnOne(std::string_view path) {
  return path == kDriveA || path == kDriveB || OnADrive(path);
}

// The one program on PATH, under any case of its name.
std::string FindPlayer(std::string_view name, std::string_view) {
  return name == "player" ? std::string(kPlayer) : std::string();
}

std::vector<kv::ProgramCall>& Calls() {
  static std::vector<kv::ProgramCall> calls;
  return calls;
}

kv::ProgramOutcome RecordCall(const kv::ProgramCall& call) {
  Calls().push_back(call);
  kv::ProgramOutcome outcome;
  outcome.how = kv::ProgramOutcome::How::kExited;
  outcome.code = Calls().size() % 3 == 0 ? 1 : 0;
  return outcome;
}

// Songs with companions, a name that is no 8.3 name, one with the shell's characters, a link to a
// file outside every drive, and a batch that another line may pass control to.
void MakeTree(kv::MemoryFiles& files) {
  files.Clear();
  const std::string a(kDriveA), b(kDriveB);
  files.PutFile(a + "/MUSIC/SONG.MID", kv::MakeMidiFile("Song"));
  files.PutFile(a + "/MUSIC/SONG.LYR", "words");
  files.PutFile(a + "/MUSIC/a long name.mid", "long");
  files.PutFile(a + "/MUSIC/$(rm -rf ~);x.mid", "hostile");
  files.PutFile(a + "/MUSIC/-n.mid", "option");
  files.MakeFolder(a + "/MUSIC/SUB");
  files.PutFile(std::string(kSecret), "keep");
  files.PutLink(a + "/MUSIC/LINKED.MID", std::string(kSecret));
  files.MakeFolder(b + "/DEST");
  files.PutFile(std::string(kWorking) + "/OTHER.BAT", "@ECHO OFF\r\nCD A:\\MUSIC\r\nSET X=1\r\n");
  files.ClearChanges();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A host path written into a line is the line's own business; without one, every host path
  // that reaches a program is one the interpreter made of a DOS word.
  if (size > kMaxInput || text.find(kRoot) != std::string_view::npos) return 0;
  static kv::MemoryFiles files;
  files.RecordChanges(true);
  MakeTree(files);
  kv::MachineState machine;
  machine.drives[0] = kv::DriveMapping{std::string(kDriveA), false};
  machine.drives[1] = kv::DriveMapping{std::string(kDriveB), false};
  machine.currentDirs[0] = "MUSIC";
  kv::DosServices dos(machine, "", std::string(kWorking), &files);

  std::ostringstream out, err;
  kv::Interpreter interpreter;
  interpreter.dos = &dos;
  interpreter.environment = {"PATH=/usr/bin", "TMP=A:\\MUSIC"};
  interpreter.workingDir = std::string(kWorking);
  interpreter.out = &out;
  interpreter.err = &err;
  interpreter.announcePrograms = true;
  interpreter.findProgram = FindPlayer;
  interpreter.runProgram = RecordCall;
  Calls().clear();

  kv::RunBatchText(interpreter, text);

  for (const auto& path : files.changes())
    Check(OnADrive(path) || path == std::string(kWorking) + "/CHILD.BAT");
  Check(files.Contents(std::string(kSecret)) == "keep");
  for (const auto& call : Calls()) {
    Check(call.path == kPlayer);
    Check(!call.arguments.empty());
    for (std::size_t i = 1; i < call.arguments.size(); ++i) {
      const std::string& argument = call.arguments[i];
      if (argument.find(kRoot) != std::string::npos) Check(ADriveOrOnOne(argument));
    }
    Check(call.workingDir.empty() || ADriveOrOnOne(call.workingDir));
  }
  return 0;
}
