/*
 * Gives tests a DOS machine backed by a new folder in the host's temporary directory. The mapping
 * calls fill machine_, and Dos() and State() build the services and the shared state from it when
 * first asked, State() reaching Dos() through FullPlatform(). The devices are members declared
 * before both, so they outlive them. The free functions at the end prepare extension tables, a
 * configuration and Shift JIS text for fixtures.
 */
#include "tests/support/test_machine.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "frame/startup.h"
#include "platform/host/sjis_display.h"

namespace kv::test {

namespace fs = std::filesystem;

TestMachine::TestMachine() {
  std::random_device random;
  for (;;) {
    root_ = fs::temp_directory_path() / ("kvm" + std::to_string(10000 + random() % 90000));
    // create_directory returns false when the name is taken, and the loop then draws another
    // number. Five digits after "kvm" make eight characters, the longest base name DOS allows.
    if (fs::create_directory(root_)) break;
  }
  fs::create_directories(root_ / "A");
  fs::create_directories(root_ / "config");
  machine_.drives[0] = DriveMapping{(root_ / "A").string(), false};
  memory.Attach(&graphics, &ems);
  ems.AttachMemory(&memory);
}

void TestMachine::UseExpandedMemory(ExpandedMemory manager) {
  // The assignment replaces the wired manager as a whole, so both links, memory to manager and
  // back, are made again.
  ems = std::move(manager);
  memory.Attach(&graphics, &ems);
  ems.AttachMemory(&memory);
}

void TestMachine::UseDosMemory(DosMemory dosMemory) {
  memory = std::move(dosMemory);
  memory.Attach(&graphics, &ems);
  ems.AttachMemory(&memory);
}

Platform TestMachine::FullPlatform() {
  return Platform{&screen, &keys, &Dos(), &graphics, nullptr, &ems, &memory};
}

TestMachine::~TestMachine() {
  std::error_code ignored;
  // Deleting the root's entries needs write and search rights on it, so they are added first. The
  // error_code overloads keep a failure from throwing out of the destructor.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void TestMachine::MapDrive(char letter, const std::string& folder, bool removable) {
  if (!removable) fs::create_directories(root_ / folder);
  // The letter must be a capital: 'C' - 'A' gives slot 2.
  machine_.drives[letter - 'A'] = DriveMapping{(root_ / folder).string(), removable};
}

void TestMachine::SetCurrentDir(char letter, const std::string& dosDir) {
  machine_.currentDirs[letter - 'A'] = dosDir;
}

void TestMachine::SetDefaultDrive(char letter) {
  machine_.defaultDrive = letter - 'A';
}

void TestMachine::WriteFile(const std::string& relative, const std::string& bytes) {
  fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers a failed open too, since a stream that did not open refuses the write.
  if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

std::string TestMachine::ReadFile(const std::string& relative) const {
  // A missing file reads as an empty string; Exists() tells it from an empty one.
  std::ifstream in(root_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TestMachine::Exists(const std::string& relative) const {
  return fs::exists(root_ / relative);
}

void TestMachine::MakeDir(const std::string& relative) {
  fs::create_directories(root_ / relative);
}

DosServices& TestMachine::Dos() {
  if (!dos_) {
    dos_ = std::make_unique<DosServices>(machine_, "", (root_ / "config").string());
    dos_->SetConfigurationFiles(ConfigurationFiles());
  }
  return *dos_;
}

SharedState& TestMachine::State() {
  if (!state_) state_ = std::make_unique<SharedState>(FullPlatform());
  return *state_;
}

SharedState& TestMachine::MusicFolderState() {
  SharedState& state = State();
  state.currentDrive = "A:\\";
  state.currentDir = "MUSIC\\";
  state.qrxOpt['S' - 'A'] = '1';
  return state;
}

void TestMachine::Restart() {
  // The state was built from a Platform that points at *dos_, so it goes first. References taken
  // from State() or Dos() dangle afterwards; the folder tree, drive mappings and devices stay as
  // they were.
  state_.reset();
  dos_.reset();
}

void SetExtensions(SharedState& state, const std::vector<std::string>& exec,
                   const std::vector<std::string>& program) {
  // Counting from 0 again replaces the rows of an earlier call. A table row and its flag share an
  // index, so the increment waits for the second statement; flag column 0 belongs to the
  // ExecTable, column 1 to the ProgramTable.
  state.execCount = 0;
  for (const auto& e : exec) {
    state.execTable[state.execCount] = ExecRow{e, 1};
    state.showFlags[state.execCount++][0] = kShown;
  }
  state.programCount = 0;
  for (const auto& e : program) {
    state.programTable[state.programCount] = ProgramRow{e, "VIEW.EXE %"};
    state.showFlags[state.programCount++][1] = kShown;
  }
}

SampleConfiguration TwoPlayers() {
  SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.players = {"1:MIDI =playa\t/", "2:VIEW =viewb\t-"};
  configuration.exec.clear();
  configuration.qrxOpt.clear();
  return configuration;
}

std::string Sjis(const std::string& utf8) {
  std::string out;
  // Throwing stops the test at a character that cannot be converted, before a wrong fixture is
  // built from it.
  if (!Utf8ToSjis(utf8, out)) throw std::runtime_error("no Shift JIS form for " + utf8);
  return out;
}

std::string Sjis(const char8_t* utf8) {
  return Sjis(std::string(reinterpret_cast<const char*>(utf8)));
}

}  // namespace kv::test
