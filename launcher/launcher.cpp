#include "launcher/launcher.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "config/configuration.h"
#include "frame/startup.h"
#include "frame/text_util.h"
#include "handoff/hand_off.h"
#include "launcher/batch_interpreter.h"
#include "launcher/default_config.h"
#include "launcher/launcher_texts.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "platform/host/message_catalogue.h"
#include "platform/machine/selector_end.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal_mouse.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRemovable = ",removable";
// mkdtemp adds six letters and digits: eight characters in all, so that the folder is a valid
// DOS name as it stands and needs no alias, which would move when other names come and go.
constexpr std::string_view kMachinePrefix = "kv";
constexpr std::string_view kStateFolder = "state";
constexpr int kStatusFailed = 1;
constexpr int kStatusBadValue = 2;

bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string_view name,
               std::string& value, bool& matched, std::string& message) {
  const std::string& argument = arguments[i];
  matched = false;
  if (argument == name) {
    matched = true;
    if (i + 1 >= arguments.size()) {
      message = Line(LauncherLine::kOptionNeedsValue, {{"option", name}});
      return false;
    }
    value = arguments[++i];
    return true;
  }
  std::string prefix = std::string(name) + "=";
  if (argument.rfind(prefix, 0) == 0) {
    matched = true;
    value = argument.substr(prefix.size());
    return true;
  }
  return true;
}

bool ParseDrive(const std::string& value, LaunchOptions& options, std::string& message) {
  if (value.size() < 3 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
    message = Line(LauncherLine::kInvalidDrive, {{"value", value}});
    return false;
  }
  DriveOption drive;
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  drive.path = value.substr(2);
  if (drive.path.size() >= kRemovable.size() &&
      drive.path.compare(drive.path.size() - kRemovable.size(), kRemovable.size(), kRemovable) ==
          0) {
    drive.removable = true;
    drive.path.resize(drive.path.size() - kRemovable.size());
  }
  if (drive.path.empty()) {
    message = Line(LauncherLine::kDriveWithoutFolder, {{"value", value}});
    return false;
  }
  for (const auto& other : options.drives) {
    if (other.letter == drive.letter) {
      message = Line(LauncherLine::kDriveTwice, {{"letter", std::string(1, drive.letter)}});
      return false;
    }
  }
  options.drives.push_back(drive);
  return true;
}

bool ParseEmsPages(const std::string& value, LaunchOptions& options, std::string& message) {
  bool digits = !value.empty() && value.size() <= 4 &&
                value.find_first_not_of("0123456789") == std::string::npos;
  int pages = digits ? std::stoi(value) : -1;
  if (pages < 0 || pages > kMaxEmsPages) {
    message = Line(LauncherLine::kInvalidEmsPages,
                   {{"value", value}, {"most", std::to_string(kMaxEmsPages)}});
    return false;
  }
  options.machine.emsPages = pages;
  return true;
}

std::ostream& Out(const LauncherContext& context) {
  return context.out ? *context.out : std::cout;
}

std::ostream& Err(const LauncherContext& context) {
  return context.err ? *context.err : std::cerr;
}

std::string Variable(const LauncherContext& context, std::string_view name) {
  std::string value;
  FindVariable(context.environment, name, value);
  return value;
}

fs::path Absolute(const LauncherContext& context, const std::string& path) {
  fs::path p(path);
  if (p.is_relative()) p = fs::path(context.workingDir) / p;
  return p.lexically_normal();
}

// The canonical form of an existing folder, else the absolute form.
std::string HostFolder(const LauncherContext& context, const std::string& path) {
  fs::path p = Absolute(context, path);
  std::error_code error;
  fs::path canonical = fs::canonical(p, error);
  std::string text = (error ? p : canonical).string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// True when the folder holds an entry of that name in any case (the selector finds it so).
bool HasEntry(const fs::path& dir, std::string_view name) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    if (UpperSjis(it->path().filename().string()) == name) return true;
  return false;
}

// Writes a file that must not replace one that is there.
bool WriteNewFile(const fs::path& dir, std::string_view name, const std::string& text,
                  std::string& message) {
  if (HasEntry(dir, name)) return true;
  fs::path target = dir / std::string(name);
  int error = CreateHostFile(target.string(), text);
  if (error == 0 || (error == EEXIST && fs::exists(target))) return true;
  message = Line(LauncherLine::kCannotWrite,
                 {{"path", target.string()}, {"reason", SystemErrorText(error)}});
  return false;
}

// The private machine directory, removed with everything in it however the launcher ends; its
// lock tells other launchers that it is in use.
struct MachineFolder {
  std::string path;
  FolderLock lock;
  ~MachineFolder() { RemoveTree(path); }
};

bool MakeMachineFolder(const LauncherContext& context, MachineFolder& folder,
                       std::string& message) {
  std::vector<std::string> parents;
  std::string runtime = Variable(context, "XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] == '/' && IsFolder(runtime)) parents.push_back(runtime);
  std::string temp = Variable(context, "TMPDIR");
  parents.push_back(!temp.empty() && temp[0] == '/' && IsFolder(temp) ? temp : "/tmp");
  // What launchers that were killed left behind goes first.
  for (const auto& parent : parents) RemoveAbandonedFolders(parent, kMachinePrefix);
  for (const auto& parent : parents) {
    if (!MakePrivateDirectory(parent, kMachinePrefix, folder.path, message)) continue;
    return folder.lock.Take(folder.path, message);
  }
  return false;
}

bool ChildBatchThere(DosServices& dos) {
  SearchArea area{};
  dos.ForgetListings();
  dos.SetDiskTransferArea(&area);
  bool found = dos.FindFirst(kChildBatch, 0) == 0;
  dos.SetDiskTransferArea(nullptr);
  return found;
}

// The machine as the last program left it; null, after saying why, when it cannot be read.
std::unique_ptr<DosServices> LoadMachine(const LauncherContext& context,
                                         const std::string& machineDir,
                                         const std::string& sessionDir) {
  MachineState machine;
  std::string message;
  if (!LoadMachineState(machineDir, machine, message)) {
    Err(context) << "qrx: " << message << "\n";
    return nullptr;
  }
  auto dos = std::make_unique<DosServices>(std::move(machine), machineDir, sessionDir);
  dos->SetConfigurationFiles(ConfigurationFiles());
  return dos;
}

// A selector that ended without a batch: why it could not start, or how it ended.
void ReportNoBatch(const Interpreter& interpreter, const ProgramOutcome& outcome,
                   const SelectorEnd& end, const std::string& selector) {
  if (outcome.how == ProgramOutcome::How::kNotStarted) {
    std::ostream& err = interpreter.err ? *interpreter.err : std::cerr;
    err << "qrx: "
        << Line(LauncherLine::kSelectorProgramOutcome,
                {{"program", selector}, {"outcome", OutcomeText(outcome)}})
        << "\n"
        << std::flush;
    return;
  }
  ReportSelectorFailure(interpreter, outcome, end, true);
}

// The selector found no terminal to run in and has said so.
bool NoTerminal(const ProgramOutcome& outcome) {
  return outcome.how == ProgramOutcome::How::kExited && outcome.code == kStatusNoTerminal;
}

void ReportLoop(const LauncherContext& context) {
  Err(context) << "qrx: "
               << Line(LauncherLine::kKeylessStarts,
                       {{"count", std::to_string(kMaxKeylessStarts + 1)}})
               << "\n"
               << std::flush;
}

// The /C form: the selector, then its batch, until the exit batch.
int RunProgramLoop(Interpreter& interpreter, const LauncherContext& context,
                   const std::string& selector, const std::string& machineDir,
                   const std::string& sessionDir) {
  const std::string marker = "/P" + std::string(kLaunchMarker);
  for (;;) {
    if (PendingEndSignal()) return kStatusFailed;
    auto dos = LoadMachine(context, machineDir, sessionDir);
    if (!dos) return kStatusFailed;
    // A batch left from before would be taken for the answer of this start.
    if (ChildBatchThere(*dos)) dos->DeleteFile(kChildBatch);
    RecordCtrlBreak(interpreter);

    ProgramCall call;
    call.path = selector;
    call.arguments = {std::string(kSelectorProgram), marker, "/C"};
    call.environment = interpreter.environment;
    call.workingDir = sessionDir;
    call.role = ChildRole::kSelector;
    call.terminal = interpreter.terminal;
    Out(context) << std::flush;
    const auto started = std::chrono::steady_clock::now();
    ProgramOutcome outcome = RunProgram(call);
    if (PendingEndSignal()) return kStatusFailed;
    SelectorEnd end;
    bool looping = NoteSelectorRun(interpreter, std::chrono::steady_clock::now() - started, end);
    bool failed = outcome.how != ProgramOutcome::How::kExited || outcome.code != 0;

    dos = LoadMachine(context, machineDir, sessionDir);
    if (!dos) return kStatusFailed;
    if (!ChildBatchThere(*dos)) {
      if (NoTerminal(outcome)) return kStatusNoTerminal;
      ReportNoBatch(interpreter, outcome, end, selector);
      return kStatusFailed;
    }
    // After a failure the batch can only be the exit batch, which would change nothing now.
    if (failed) {
      ReportSelectorFailure(interpreter, outcome, end, false);
      return kStatusFailed;
    }
    interpreter.dos = dos.get();
    BatchResult result = RunBatchFile(interpreter, kChildBatch);
    interpreter.dos = nullptr;
    if (result.endSignal || PendingEndSignal()) return kStatusFailed;
    if (!result.read) {
      Err(context) << "qrx: "
                   << Line(LauncherLine::kCannotReadSelectorBatch, {{"file", kChildBatch}}) << "\n";
      return kStatusFailed;
    }
    // The exit batch deletes itself; a play batch stays.
    if (!ChildBatchThere(*dos)) return 0;
    if (looping) {
      ReportLoop(context);
      return kStatusFailed;
    }
    // A key read here is a key of the user's: what follows is no loop.
    if ((result.programFailed || result.stopped) && context.interactive &&
        PressKeyToReturn(Err(context)))
      interpreter.keylessStarts = 0;
  }
}

// The /B form: QRX.BAT starts the selector and chains into its batch, which chains back.
int RunBatchLoop(Interpreter& interpreter, const LauncherContext& context,
                 const std::string& selector, const std::string& machineDir,
                 const std::string& sessionDir) {
  auto dos = LoadMachine(context, machineDir, sessionDir);
  if (!dos) return kStatusFailed;
  if (ChildBatchThere(*dos)) dos->DeleteFile(kChildBatch);
  interpreter.dos = dos.get();
  interpreter.selectorProgram = selector;
  BatchResult result = RunBatchFile(interpreter, kLauncherBatch);
  interpreter.dos = nullptr;
  if (result.endSignal || PendingEndSignal()) return kStatusFailed;
  if (!result.read) {
    Err(context) << "qrx: " << Line(LauncherLine::kCannotRead, {{"file", kLauncherBatch}}) << "\n";
    return kStatusFailed;
  }
  if (result.selectorLeftNoBatch) {
    if (NoTerminal(result.selectorOutcome)) return kStatusNoTerminal;
    ReportNoBatch(interpreter, result.selectorOutcome, result.selectorEnd, selector);
    return kStatusFailed;
  }
  if (result.selectorFailed) {
    ReportSelectorFailure(interpreter, result.selectorOutcome, result.selectorEnd, false);
    return kStatusFailed;
  }
  if (result.selectorLooping) {
    ReportLoop(context);
    return kStatusFailed;
  }
  if (result.selectorStarts == 0) {
    Err(context) << "qrx: "
                 << Line(LauncherLine::kBatchStartedNoSelector,
                         {{"batch", kLauncherBatch}, {"program", selector}})
                 << "\n";
    return kStatusFailed;
  }
  if (result.batchMissing || ChildBatchThere(*dos)) {
    Err(context) << "qrx: " << Line(LauncherLine::kBatchWithoutExit, {{"batch", kLauncherBatch}})
                 << "\n";
    return kStatusFailed;
  }
  return 0;
}

// The drives of the machine: those of --drive, and A: for the whole host file system unless
// they give it another folder. A: is always a drive, since the drive chooser counts from it.
// False after saying which folder is missing.
bool MapDrives(const LaunchOptions& options, const LauncherContext& context,
               MachineState& machine) {
  std::vector<DriveOption> drives = options.drives;
  if (std::none_of(drives.begin(), drives.end(),
                   [](const DriveOption& d) { return d.letter == 'A'; }))
    drives.insert(drives.begin(), DriveOption{'A', "/", false});
  for (const auto& drive : drives) {
    std::string folder = HostFolder(context, drive.path);
    if (!drive.removable && !IsFolder(folder)) {
      Err(context) << "qrx: "
                   << Line(LauncherLine::kDriveNotAFolder,
                           {{"letter", std::string(1, drive.letter)}, {"path", folder}})
                   << "\n";
      return false;
    }
    machine.drives[drive.letter - 'A'] = DriveMapping{folder, drive.removable};
  }
  return true;
}

// The start directory becomes the default drive and its current directory, so that a fresh
// start lists it. False after saying why it cannot.
bool SetStartDirectory(const LaunchOptions& options, const LauncherContext& context,
                       const std::string& configDir, MachineState& machine) {
  std::string start = HostFolder(context, options.directory.empty() ? "." : options.directory);
  std::error_code error;
  if (!fs::is_directory(start, error)) {
    // A folder that is there may still be out of reach: its name too long, a folder above it
    // closed to us.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory)
      Err(context) << "qrx: "
                   << Line(LauncherLine::kCannotStartIn,
                           {{"path", start}, {"reason", error.message()}})
                   << "\n";
    else
      Err(context) << "qrx: " << Line(LauncherLine::kNotADirectory, {{"path", start}}) << "\n";
    return false;
  }
  std::string startDos;
  DosServices probe(machine, "", configDir);
  if (!probe.DosPathOfHost(start, startDos)) {
    Err(context) << "qrx: " << Line(LauncherLine::kOnNoDrive, {{"path", start}}) << "\n";
    return false;
  }
  machine.defaultDrive = startDos[0] - 'A';
  machine.currentDirs[machine.defaultDrive] = startDos.substr(3);
  return true;
}

// The private folder of the session in the machine directory: the selector's working directory,
// where its batch and its state files lie. Returns the DOS path of it that becomes TMP (empty
// when no drive letter is left to reach it).
std::string PrepareStateFolder(const std::string& stateDir, const std::string& configDir,
                               MachineState& machine) {
  std::error_code error;
  fs::create_directory(stateDir, error);
  fs::permissions(stateDir, fs::perms::owner_all, fs::perm_options::replace, error);
  std::string home;
  {
    DosServices probe(machine, "", configDir);
    if (!probe.DosPathOfHost(stateDir, home)) home.clear();
  }
  if (!home.empty()) return home;
  // No drive reaches the state folder: it gets a drive of its own, Z: (or the last free
  // letter), which the drive chooser never offers since it stops at the first unmapped one.
  for (int letter = kDriveLetters - 1; letter >= 0; --letter) {
    if (machine.drives[letter]) continue;
    machine.drives[letter] = DriveMapping{stateDir, false};
    return std::string(1, static_cast<char>('A' + letter)) + ":\\";
  }
  return {};
}

// The environment of every start of the selector: the machine, TMP for its state files, the
// command interpreter, and our programs on PATH.
std::vector<std::string> SelectorEnvironment(const LaunchOptions& options,
                                             const LauncherContext& context,
                                             const std::string& programDir,
                                             const std::string& machineDir,
                                             const std::string& home) {
  std::vector<std::string> environment = context.environment;
  // This is a first start, whatever the environment says; host TEMP would outrank TMP.
  RemoveVariable(environment, "QRX");
  RemoveVariable(environment, "TEMP");
  SetVariable(environment, "QRX_MACHINE", machineDir);
  if (home.empty()) {
    RemoveVariable(environment, "TMP");
  } else {
    SetVariable(environment, "TMP", home);
  }
  SetVariable(environment, "COMSPEC", programDir + "/" + std::string(kCommandProgram));
  if (!options.language.empty()) SetVariable(environment, "QRX_LANG", options.language);
  if (!options.mouse) SetVariable(environment, std::string(kNoMouseVariable), "1");
  // Our programs are found on PATH: QRX.BAT names the selector, which must be ours, and the
  // default configuration names qrx-command, which the user's own programs may outrank.
  std::string path;
  FindVariable(environment, "PATH", path);
  if (path.empty())
    path = programDir;
  else
    path = options.batchForm ? programDir + ":" + path : path + ":" + programDir;
  SetVariable(environment, "PATH", path);
  return environment;
}

}  // namespace

LaunchRequest ParseLauncherArguments(const std::vector<std::string>& arguments,
                                     LaunchOptions& options, std::string& message) {
  options = LaunchOptions{};
  bool operandsOnly = false;
  bool haveDirectory = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool isOption = !operandsOnly && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (haveDirectory) {
        message = Line(LauncherLine::kExtraOperand, {{"operand", argument}});
        return LaunchRequest::kBadArguments;
      }
      options.directory = argument;
      haveDirectory = true;
      continue;
    }
    if (argument == "--") {
      operandsOnly = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") return LaunchRequest::kHelp;
    if (argument == "--version") return LaunchRequest::kVersion;
    if (argument == "--bat") {
      options.batchForm = true;
      continue;
    }
    if (argument == "--no-palette-driver") {
      options.machine.paletteDriver = false;
      continue;
    }
    if (argument == "--no-mouse") {
      options.mouse = false;
      continue;
    }
    std::string value;
    bool matched = false;
    if (!TakeValue(arguments, i, "--lang", value, matched, message))
      return LaunchRequest::kBadArguments;
    if (matched) {
      if (!IsLanguageChoice(value)) {
        message = Line(LauncherLine::kInvalidLanguage, {{"value", value}});
        return LaunchRequest::kBadArguments;
      }
      options.language = value;
      continue;
    }
    if (!TakeValue(arguments, i, "--config", value, matched, message))
      return LaunchRequest::kBadArguments;
    if (matched) {
      if (value.empty()) {
        message = Line(LauncherLine::kConfigNeedsDirectory);
        return LaunchRequest::kBadArguments;
      }
      options.configDir = value;
      continue;
    }
    if (!TakeValue(arguments, i, "--drive", value, matched, message))
      return LaunchRequest::kBadArguments;
    if (matched) {
      if (!ParseDrive(value, options, message)) return LaunchRequest::kBadArguments;
      continue;
    }
    if (!TakeValue(arguments, i, "--ems-pages", value, matched, message))
      return LaunchRequest::kBadArguments;
    if (matched) {
      if (!ParseEmsPages(value, options, message)) return LaunchRequest::kBadArguments;
      continue;
    }
    message = argument.rfind("--", 0) == 0
                  ? Line(LauncherLine::kUnrecognizedOption, {{"option", argument}})
                  : Line(LauncherLine::kInvalidOption, {{"option", argument.substr(1)}});
    return LaunchRequest::kBadArguments;
  }
  return LaunchRequest::kRun;
}

std::string LauncherUsage() {
  return Line(LauncherLine::kUsage, {{"pages", std::to_string(kDefaultEmsPages)}});
}

std::string LauncherBatch() {
  return "@ECHO OFF\r\n"
         "REM The batch launcher of Kotavine (qrx --bat). The selector's play batch ends\r\n"
         "REM with a line QRX.BAT that comes back here; its exit batch ends the chain.\r\n"
         "qrx-select /P" +
         std::string(kLaunchMarker) +
         " /B\r\n"
         "CHILD.BAT\r\n";
}

std::string ConfigurationDirectory(const LaunchOptions& options, const LauncherContext& context,
                                   std::string& message) {
  std::string dir = options.configDir;
  if (dir.empty()) dir = Variable(context, "QRX_CONFIG");
  if (dir.empty()) {
    std::string xdg = Variable(context, "XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') dir = xdg + "/qrx";
  }
  if (dir.empty()) {
    std::string home = Variable(context, "HOME");
    if (home.empty()) {
      message = Line(LauncherLine::kNoConfigDirectory);
      return {};
    }
    dir = home + "/.config/qrx";
  }
  std::string absolute = Absolute(context, dir).string();
  if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

bool PrepareConfiguration(const std::string& configDir, bool withBatch, std::string& message) {
  std::error_code error;
  fs::path dir(configDir);
  if (!fs::exists(dir, error)) {
    fs::create_directories(dir, error);
    if (error) {
      message =
          Line(LauncherLine::kCannotCreate, {{"path", configDir}, {"reason", error.message()}});
      return false;
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
  } else if (!fs::is_directory(dir, error)) {
    message = Line(LauncherLine::kNotADirectory, {{"path", configDir}});
    return false;
  }
  if (!WriteNewFile(dir, kConfigFile, DefaultConfiguration(), message)) return false;
  if (withBatch && !WriteNewFile(dir, kLauncherBatch, LauncherBatch(), message)) return false;
  return true;
}

int RunLauncher(const LaunchOptions& options, const LauncherContext& context) {
  EndSignalWatch signals;
  TerminalModes terminal(context.ownsTerminal);
  std::string message;

  std::string configDir = ConfigurationDirectory(options, context, message);
  if (configDir.empty()) {
    Err(context) << "qrx: " << message << "\n";
    return kStatusBadValue;
  }
  MachineState machine;
  if (!MapDrives(options, context, machine) ||
      !SetStartDirectory(options, context, configDir, machine))
    return kStatusBadValue;
  if (!PrepareConfiguration(configDir, options.batchForm, message)) {
    Err(context) << "qrx: " << message << "\n";
    return kStatusFailed;
  }

  MachineFolder machineFolder;
  if (!MakeMachineFolder(context, machineFolder, message)) {
    Err(context) << "qrx: " << message << "\n";
    return kStatusFailed;
  }
  // Each session has a working directory of its own, so that two sessions on one configuration
  // never take each other's batch; the configuration files are found in the configuration
  // directory all the same.
  const std::string sessionDir = machineFolder.path + "/" + std::string(kStateFolder);
  machine.configDir = configDir;
  std::string home = PrepareStateFolder(sessionDir, configDir, machine);
  if (!SaveMachineState(machineFolder.path, machine, message) ||
      !CreateMachineDevices(machineFolder.path, options.machine, message)) {
    Err(context) << "qrx: " << message << "\n";
    return kStatusFailed;
  }

  std::string programDir = context.programDir;
  while (programDir.size() > 1 && programDir.back() == '/') programDir.pop_back();
  std::string selector = programDir + "/" + std::string(kSelectorProgram);

  Interpreter interpreter;
  interpreter.environment =
      SelectorEnvironment(options, context, programDir, machineFolder.path, home);
  interpreter.workingDir = sessionDir;
  interpreter.machineDir = machineFolder.path;
  interpreter.out = &Out(context);
  interpreter.err = &Err(context);
  interpreter.waitAfterFailure = context.interactive;
  interpreter.quiet = true;
  interpreter.terminal = &terminal;
  interpreter.announcePrograms = true;

  if (options.batchForm)
    return RunBatchLoop(interpreter, context, selector, machineFolder.path, sessionDir);
  return RunProgramLoop(interpreter, context, selector, machineFolder.path, sessionDir);
}

}  // namespace kv
