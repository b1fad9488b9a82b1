#include "launcher/batch_interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "frame/text_util.h"
#include "handoff/hand_off.h"
#include "launcher/default_config.h"
#include "launcher/launcher_texts.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/host/host_files.h"
#include "platform/host/sjis_display.h"
#include "platform/host/write_all.h"
#include "platform/terminal/console.h"

namespace kv {
namespace {

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr uint16_t kAnyEntry = kAttrDirectory | kAttrHidden | kAttrSystem;
constexpr std::size_t kSearchNameOffset = 30;
constexpr std::size_t kSearchAttributeOffset = 21;

enum class Flow { kNext, kStop, kChain };

// One batch being run: the interpreter, what happened so far, and the line's redirection.
struct Session {
  explicit Session(Interpreter& interpreter) : in(interpreter), echo(!interpreter.quiet) {}
  Interpreter& in;
  BatchResult result;
  bool toNul = false;
  std::string chainTo;  // the batch that a line passed control to
  bool failedSinceSelector = false;
  // Every batch that the interpreter is given starts with echo on (off when quiet); a chain
  // keeps its state.
  bool echo;
  SearchArea area{};
};

std::ostream& Out(Session& s) {
  return s.in.out ? *s.in.out : std::cout;
}

std::ostream& Err(Session& s) {
  return s.in.err ? *s.in.err : std::cerr;
}

// A message of a command, which >NUL discards.
void Say(Session& s, std::string_view sjis) {
  if (s.toNul) return;
  Out(s) << SjisToUtf8(sjis) << '\n' << std::flush;
}

// The same for a message in UTF-8, a line of ours.
void SayLine(Session& s, std::string_view utf8) {
  if (s.toNul) return;
  Out(s) << utf8 << '\n' << std::flush;
}

void SayCopied(Session& s, int copied) {
  SayLine(s, "        " + Line(LauncherLine::kDosCopied, {{"count", std::to_string(copied)}}));
}

// What the user must see whatever the line redirects.
void Complain(Session& s, std::string_view utf8) {
  Out(s) << std::flush;
  Err(s) << "Kotavine: " << utf8 << '\n' << std::flush;
}

std::string ToUtf8(std::string_view sjis) {
  std::string utf8;
  if (SjisToUtf8Exact(sjis, utf8)) return utf8;
  return std::string(sjis);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

std::string TrimAll(std::string_view text) {
  text = SkipBlanks(text);
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

int DriveIndex(char letter) {
  return std::toupper(static_cast<unsigned char>(letter)) - 'A';
}

std::string DriveText(int drive) {
  return std::string(1, static_cast<char>('A' + drive)) + ":";
}

// Where the last path component starts: after the last backslash (never a trail byte) or after
// the drive.
std::size_t LastComponentStart(std::string_view path) {
  std::size_t start = HasDrive(path) ? 2 : 0;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (path[i] == '\\') start = i + 1;
  }
  return start;
}

// Words split at blanks; double quotes keep blanks inside a word and are dropped.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && IsBlank(c)) break;
      word += c;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// In UTF-8, as every line of ours.
std::string DosErrorText(int error) {
  struct Row {
    int error;
    LauncherLine line;
  };
  static constexpr Row kRows[] = {
      {kErrFileNotFound, LauncherLine::kDosFileNotFound},
      {kDosNoMoreFiles, LauncherLine::kDosFileNotFound},
      {kErrPathNotFound, LauncherLine::kDosPathNotFound},
      {kErrDeviceUnavailable, LauncherLine::kDosInvalidDrive},
      {kErrNotReady, LauncherLine::kDosNotReady},
      {kErrPermissionDenied, LauncherLine::kDosAccessDenied},
      {kErrDiskFull, LauncherLine::kDosDiskFull},
      {kErrBadFileName, LauncherLine::kDosInvalidFileName},
      {kErrPathAccess, LauncherLine::kDosPathAccess},
  };
  for (const Row& row : kRows)
    if (row.error == error) return Line(row.line);
  return Line(LauncherLine::kDosError, {{"number", std::to_string(error)}});
}

// A failure of a command on a file (a DOS path, in Shift JIS).
std::string OnFile(std::string_view text, std::string_view dosPath) {
  return std::string(text) + " - " + SjisToUtf8(dosPath);
}

// The error text, with the host's own words for it when the host gave the error.
std::string FailureText(Session& s, int error) {
  const HostFailure& failure = s.in.dos->LastFailure();
  std::string text = DosErrorText(error);
  if (failure.status == error && !failure.reason.empty()) text += " (" + failure.reason + ")";
  return text;
}

std::string Prompt(DosServices& dos) {
  int drive = dos.GetDefaultDrive();
  std::string dir;
  dos.GetCurrentDirectory(drive + 1, dir);
  return DriveText(drive) + "\\" + dir + ">";
}

// Every entry that a search pattern finds, by DOS name.
int FindNames(Session& s, std::string_view spec, uint16_t attributes,
              std::vector<std::string>& names) {
  names.clear();
  s.in.dos->SetDiskTransferArea(&s.area);
  int status = s.in.dos->FindFirst(spec, attributes);
  while (status == 0) {
    const char* name = reinterpret_cast<const char*>(s.area.data() + kSearchNameOffset);
    std::string entry(name, strnlen(name, s.area.size() - kSearchNameOffset));
    if (entry != "." && entry != "..") names.push_back(entry);
    status = s.in.dos->FindNext();
  }
  s.in.dos->SetDiskTransferArea(nullptr);
  if (status != kDosNoMoreFiles) return status;
  return names.empty() ? kDosNoMoreFiles : 0;
}

// True when the path names one existing entry (no wildcards); its attribute byte in attribute.
bool EntryExists(Session& s, std::string_view path, uint8_t& attribute) {
  std::string_view last = path.substr(LastComponentStart(path));
  if (last.empty() || last == "." || last == ".." || HasWildcard(path)) return false;
  s.in.dos->SetDiskTransferArea(&s.area);
  bool found = s.in.dos->FindFirst(path, kAnyEntry) == 0;
  attribute = s.area[kSearchAttributeOffset];
  s.in.dos->SetDiskTransferArea(nullptr);
  return found;
}

bool IsDirectory(Session& s, std::string_view path) {
  uint8_t attribute = 0;
  return EntryExists(s, path, attribute) && (attribute & kAttrDirectory);
}

// A name without a drive is on the default drive, in its current directory, as in DOS. Only the
// selector's own batch, which the exit batch deletes by its bare name, is in the working
// directory.
std::string OnDefaultDrive(Session& s, const std::string& name) {
  if (name.empty() || HasDrive(name) || name[0] == '\\' || UpperSjis(name) == kChildBatch)
    return name;
  return DriveText(s.in.dos->GetDefaultDrive()) + name;
}

// ---- the commands ----

Flow RunRem(Session&, std::string_view) {
  return Flow::kNext;
}

Flow RunEcho(Session& s, std::string_view args) {
  if (!args.empty() && args[0] == '.') {
    Say(s, args.substr(1));
    return Flow::kNext;
  }
  std::string word = UpperSjis(TrimAll(args));
  if (word == "OFF") {
    s.echo = false;
  } else if (word == "ON") {
    s.echo = true;
  } else if (word.empty()) {
    SayLine(s, Line(s.echo ? LauncherLine::kDosEchoOn : LauncherLine::kDosEchoOff));
  } else {
    Say(s, SkipBlanks(args));
  }
  return Flow::kNext;
}

Flow RunCls(Session& s, std::string_view) {
  if (!s.toNul && !s.in.quiet) Out(s) << kClearScreen << std::flush;
  return Flow::kNext;
}

Flow RunCd(Session& s, std::string_view args) {
  DosServices& dos = *s.in.dos;
  std::string path = TrimAll(args);
  int drive = dos.GetDefaultDrive();
  if (HasDrive(path)) {
    drive = DriveIndex(path[0]);
    path = TrimAll(path.substr(2));
  }
  if (path.empty()) {
    std::string dir;
    if (dos.GetCurrentDirectory(drive + 1, dir) != 0) {
      SayLine(s, Line(LauncherLine::kDosInvalidDrive));
    } else {
      Say(s, DriveText(drive) + "\\" + dir);
    }
    return Flow::kNext;
  }
  int status = dos.SetCurrentDirectory(drive, path);
  if (status == kErrDeviceUnavailable) {
    SayLine(s, Line(LauncherLine::kDosInvalidDrive));
  } else if (status == kErrNotReady) {
    SayLine(s, Line(LauncherLine::kDosNotReady));
  } else if (status != 0) {
    SayLine(s, Line(LauncherLine::kDosInvalidDirectory));
  }
  return Flow::kNext;
}

Flow RunSet(Session& s, std::string_view args) {
  std::string_view text = SkipBlanks(args);
  if (TrimAll(text).empty()) {
    if (!s.toNul)
      for (const auto& entry : s.in.environment) Out(s) << entry << '\n';
    Out(s) << std::flush;
    return Flow::kNext;
  }
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    SayLine(s, Line(LauncherLine::kDosSyntaxError));
    return Flow::kNext;
  }
  std::string name = UpperSjis(text.substr(0, equals));
  std::string_view value = text.substr(equals + 1);
  if (value.empty()) {
    RemoveVariable(s.in.environment, name);
  } else {
    SetVariable(s.in.environment, name, value);
  }
  return Flow::kNext;
}

std::vector<std::string> WithoutSwitches(std::string_view args) {
  std::vector<std::string> words;
  for (auto& word : Words(args))
    if (word.empty() || word[0] != '/') words.push_back(std::move(word));
  return words;
}

// An empty file word ("" or a lone quote) would stand for the whole current directory.
bool HasEmptyWord(const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(), [](const auto& word) { return word.empty(); });
}

Flow RunDel(Session& s, std::string_view args) {
  std::vector<std::string> words = WithoutSwitches(args);
  if (words.empty() || HasEmptyWord(words)) {
    SayLine(s, Line(words.empty() ? LauncherLine::kDosParameterMissing
                                  : LauncherLine::kDosEmptyFileName));
    s.result.deleteFailed = true;
    return Flow::kNext;
  }
  for (const auto& word : words) {
    std::string pattern = OnDefaultDrive(s, word);
    std::string prefix = pattern.substr(0, LastComponentStart(pattern));
    std::vector<std::string> names;
    if (int status = FindNames(s, pattern, 0, names)) {
      SayLine(s, DosErrorText(status));
      s.result.deleteFailed = true;
      continue;
    }
    for (const auto& name : names) {
      if (PendingEndSignal() != 0) {
        s.result.endSignal = PendingEndSignal();
        return Flow::kStop;
      }
      if (int status = s.in.dos->DeleteFile(prefix + name)) {
        SayLine(s, OnFile(FailureText(s, status), prefix + name));
        s.result.deleteFailed = true;
      }
    }
  }
  return Flow::kNext;
}

// A DOS name through a wildcard name: "?" keeps the source character, "*" the rest of the part.
std::string ApplyPattern(std::string_view name, std::string_view pattern) {
  auto split = [](std::string_view text, std::string_view& base, std::string_view& ext) {
    std::size_t dot = FindSjis(text, '.');
    base = dot == std::string_view::npos ? text : text.substr(0, dot);
    ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  };
  auto part = [](std::string_view source, std::string_view mask) {
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] == '*') {
        if (i < source.size()) out += source.substr(i);
        break;
      }
      if (mask[i] == '?') {
        if (i < source.size()) out += source[i];
        continue;
      }
      out += mask[i];
    }
    return out;
  };
  std::string_view nameBase, nameExt, maskBase, maskExt;
  split(name, nameBase, nameExt);
  split(pattern, maskBase, maskExt);
  std::string base = part(nameBase, maskBase);
  std::string ext = part(nameExt, maskExt);
  return ext.empty() ? base : base + "." + ext;
}

// A failed COPY ends the batch: the lines after it may delete what it should have copied.
Flow CopyFailed(Session& s, int copied) {
  SayCopied(s, copied);
  Complain(s, Line(LauncherLine::kCopyFailed));
  s.result.stopped = s.failedSinceSelector = true;
  return Flow::kStop;
}

// The progress of a large copy on one line of the terminal: the file, the bytes done and in all,
// and the rate, a few times a second.
class CopyMeter : public CopyProgress {
 public:
  CopyMeter(const Interpreter& in, std::string_view dosName, uint64_t size)
      : fd_(size >= kProgressBytes ? in.progressFd : -1),
        inStatusArea_(in.progressInStatusArea),
        name_(SjisToUtf8(dosName)),
        started_(std::chrono::steady_clock::now()) {}
  ~CopyMeter() override {
    if (!shown_) return;
    if (inStatusArea_)
      Send(std::string(kProgressColumns, ' '));
    else
      WriteAll(fd_, "\r\x1b[K");
  }
  CopyMeter(const CopyMeter&) = delete;
  CopyMeter& operator=(const CopyMeter&) = delete;
  bool active() const { return fd_ >= 0; }

  void Copied(uint64_t done, uint64_t total) override {
    const auto now = std::chrono::steady_clock::now();
    if (fd_ < 0 || (shown_ && now - shownAt_ < kProgressEvery && done < total)) return;
    shown_ = true;
    shownAt_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds / kMegabyte : 0;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %llu/%lluMB %.1fMB/s",
                  static_cast<unsigned long long>(done / kMegabyte),
                  static_cast<unsigned long long>(total / kMegabyte), rate);
    Send(name_ + numbers);
  }

 private:
  static constexpr uint64_t kProgressBytes = 32u << 20;
  static constexpr uint64_t kMegabyte = 1u << 20;
  static constexpr std::size_t kProgressColumns = 35;  // the selector's status area
  static constexpr auto kProgressEvery = std::chrono::milliseconds(250);

  void Send(std::string text) {
    if (!inStatusArea_) {
      WriteAll(fd_, "\r" + text + "\x1b[K");
      return;
    }
    // Row 1 from column 45, the place of every message of the selector, which draws its whole
    // screen again once the batch is done; the name is a DOS name, one column a byte.
    if (text.size() < kProgressColumns) text.resize(kProgressColumns, ' ');
    WriteAll(fd_,
             "\x1b"
             "7\x1b[1;45H\x1b[0m" +
                 text +
                 "\x1b"
                 "8");
  }

  int fd_;
  bool inStatusArea_;
  std::string name_;
  std::chrono::steady_clock::time_point started_, shownAt_;
  bool shown_ = false;
};

// Where the files of a COPY go: into a folder under their own host names, to one named file, or
// to the names a wildcard name makes of theirs.
struct CopyTarget {
  std::string folder;  // the folder; empty when the destination names the file
  std::string file;    // the file or the wildcard name
};

// The source and the destination words of a COPY line; false after saying what is wrong.
bool CopyWords(Session& s, std::string_view args, std::string& source, std::string& destination) {
  std::vector<std::string> words = WithoutSwitches(args);
  if (words.empty()) {
    SayLine(s, Line(LauncherLine::kDosParameterMissing));
    return false;
  }
  if (HasEmptyWord(words)) {
    SayLine(s, Line(LauncherLine::kDosEmptyFileName));
    return false;
  }
  if (words.size() > 2 || words[0].find('+') != std::string::npos) {
    SayLine(s, Line(words.size() > 2 ? LauncherLine::kDosTooManyParameters
                                     : LauncherLine::kDosNoJoining));
    return false;
  }
  source = OnDefaultDrive(s, words[0]);
  destination =
      words.size() > 1 ? OnDefaultDrive(s, words[1]) : DriveText(s.in.dos->GetDefaultDrive());
  if (IsDirectory(s, source)) source += "\\*.*";
  return true;
}

bool ChooseCopyTarget(Session& s, const std::string& source, const std::string& destination,
                      std::size_t files, CopyTarget& target) {
  uint8_t attribute = 0;
  std::string_view last = std::string_view(destination).substr(LastComponentStart(destination));
  if (last.empty() || last == "." || last == ".." || IsDirectory(s, destination)) {
    target.folder = destination;
    return true;
  }
  if (files > 1 && !HasWildcard(last)) {
    SayLine(s, Line(LauncherLine::kDosSeveralIntoOne, {{"file", SjisToUtf8(destination)}}));
    return false;
  }
  if (HasWildcard(source) && !HasWildcard(last) && !EntryExists(s, destination, attribute)) {
    // A pattern is copied into a folder; one that is not there must not become a file of that
    // name, which a move would then leave as the only copy of a song.
    SayLine(s, OnFile(Line(LauncherLine::kDosPathNotFound), destination));
    return false;
  }
  target.file = destination;
  return true;
}

// One file of a COPY; false after saying why it failed.
bool CopyOne(Session& s, const std::string& prefix, const std::string& name,
             const CopyTarget& target) {
  DosServices& dos = *s.in.dos;
  const std::string from = prefix + name;
  std::string to = target.folder;
  if (to.empty()) {
    std::string_view last = std::string_view(target.file).substr(LastComponentStart(target.file));
    to = HasWildcard(last)
             ? target.file.substr(0, LastComponentStart(target.file)) + ApplyPattern(name, last)
             : target.file;
  }
  CopyPlan plan;
  if (int status = dos.PlanCopy(from, to, !target.folder.empty(), plan)) {
    SayLine(s, OnFile(FailureText(s, status), from));
    return false;
  }
  if (plan.sameFile) {
    SayLine(s, Line(LauncherLine::kDosOntoItself, {{"file", SjisToUtf8(from)}}));
    return false;
  }
  CopyMeter meter(s.in, name, plan.size);
  if (int status = dos.CopyFile(plan, meter.active() ? &meter : nullptr)) {
    SayLine(s, OnFile(FailureText(s, status), to));
    return false;
  }
  return true;
}

Flow RunCopy(Session& s, std::string_view args) {
  std::string source, destination;
  if (!CopyWords(s, args, source, destination)) return CopyFailed(s, 0);
  const std::string prefix = source.substr(0, LastComponentStart(source));
  std::vector<std::string> names;
  if (int status = FindNames(s, source, 0, names)) {
    SayLine(s, OnFile(DosErrorText(status), source));
    return CopyFailed(s, 0);
  }
  CopyTarget target;
  if (!ChooseCopyTarget(s, source, destination, names.size(), target)) return CopyFailed(s, 0);
  int copied = 0;
  for (const auto& name : names) {
    if (PendingEndSignal() != 0) {
      s.result.endSignal = PendingEndSignal();
      SayCopied(s, copied);
      return Flow::kStop;
    }
    if (!CopyOne(s, prefix, name, target)) return CopyFailed(s, copied);
    ++copied;
  }
  SayCopied(s, copied);
  return Flow::kNext;
}

struct Command {
  std::string_view name;
  Flow (*run)(Session&, std::string_view args);
};

constexpr Command kCommands[] = {
    {"REM", RunRem}, {"ECHO", RunEcho}, {"CLS", RunCls},   {"CD", RunCd},     {"CHDIR", RunCd},
    {"SET", RunSet}, {"DEL", RunDel},   {"ERASE", RunDel}, {"COPY", RunCopy},
};

// The command of a line: its leading letters, when they name one and end where DOS ends a
// command word ("CD\MUSIC", "CD..", "ECHO." included).
const Command* FindCommand(std::string_view line, std::string_view& args) {
  std::size_t n = 0;
  while (n < line.size() && std::isalpha(static_cast<unsigned char>(line[n]))) ++n;
  std::string word = UpperSjis(line.substr(0, n));
  for (const auto& command : kCommands) {
    if (command.name != word) continue;
    std::string_view rest = line.substr(n);
    bool cd = word == "CD" || word == "CHDIR";
    if (!rest.empty() && !IsBlank(rest[0]) && !(cd && (rest[0] == '\\' || rest[0] == '.')) &&
        !(word == "ECHO" && rest[0] == '.'))
      return nullptr;
    args = !rest.empty() && IsBlank(rest[0]) ? rest.substr(1) : rest;
    return &command;
  }
  return nullptr;
}

// ---- programs ----

// A word that names an existing entry of the default drive's current directory (or a DOS path
// that names one) becomes that entry's host path, which starts with "/" and so can never be
// taken for an option, whatever the host name holds.
bool FileWord(Session& s, std::string_view word, std::string& hostPath) {
  if (word.empty() || word[0] == '/' || HasWildcard(word)) return false;
  std::string spec = HasDrive(word) ? std::string(word)
                                    : DriveText(s.in.dos->GetDefaultDrive()) + std::string(word);
  uint8_t attribute = 0;
  if (!EntryExists(s, spec, attribute)) return false;
  return s.in.dos->HostPath(spec, hostPath) == 0;
}

std::string LocateProgram(Session& s, std::string_view word) {
  std::string name = ToUtf8(word);
  if (HasDrive(word) || word.find('\\') != std::string_view::npos) {
    std::string host;
    if (s.in.dos->HostPath(word, host) == 0 && IsExecutableFile(host)) return host;
    return {};
  }
  std::string path;
  if (!FindVariable(s.in.environment, "PATH", path)) path = kDefaultPath;
  std::string found = s.in.findProgram(name, path);
  if (found.empty() && name.find('/') == std::string::npos) {
    // DOS names are upper case; host programs mostly lower case.
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != name) found = s.in.findProgram(lower, path);
  }
  return found;
}

bool ChildBatchExists(Session& s) {
  uint8_t attribute = 0;
  s.in.dos->ForgetListings();
  return EntryExists(s, kChildBatch, attribute);
}

// The selector reads its configuration from, and leaves its batch in, the working directory.
void PlaceSelector(Session& s, ProgramCall& call) {
  // A key read here is a key of the user's: what follows is no loop.
  if (s.in.waitAfterFailure && s.failedSinceSelector && PressKeyToReturn(Err(s)))
    s.in.keylessStarts = 0;
  s.failedSinceSelector = false;
  call.workingDir = s.in.workingDir;
  call.role = ChildRole::kSelector;
  if (ChildBatchExists(s)) s.in.dos->DeleteFile(kChildBatch);
}

// Any other program runs in the current directory of the default drive. False after saying why
// it cannot.
bool PlaceProgram(Session& s, const std::string& name, ProgramCall& call) {
  DosServices& dos = *s.in.dos;
  int drive = dos.GetDefaultDrive();
  std::string dir;
  dos.GetCurrentDirectory(drive + 1, dir);
  if (int status = dos.HostPath(DriveText(drive) + "\\" + dir, call.workingDir)) {
    Complain(s, Line(LauncherLine::kCannotRunIn, {{"program", name},
                                                  {"folder", ToUtf8(DriveText(drive) + "\\" + dir)},
                                                  {"reason", DosErrorText(status)}}));
    return false;
  }
  HostTemporaryFolders(dos, call.environment);
  return true;
}

// A program that did not start or that failed is said so, and counts as a failure.
void ReportOutcome(Session& s, const std::string& name, const ProgramOutcome& outcome) {
  switch (outcome.how) {
    case ProgramOutcome::How::kNotStarted:
      Complain(s, Line(LauncherLine::kProgramCouldNotStart,
                       {{"program", name}, {"reason", SystemErrorText(outcome.code)}}));
      s.result.programFailed = s.failedSinceSelector = true;
      break;
    case ProgramOutcome::How::kExited:
    case ProgramOutcome::How::kSignalled:
      // A player that the user stopped with Ctrl+C has not failed.
      if (outcome.code == 0 || outcome.ctrlBreak) break;
      if (outcome.how == ProgramOutcome::How::kExited) {
        Complain(s, Line(LauncherLine::kProgramStatus,
                         {{"program", name}, {"status", std::to_string(outcome.code)}}));
      } else {
        Complain(s, Line(LauncherLine::kProgramOutcome,
                         {{"program", name}, {"outcome", OutcomeText(outcome)}}));
      }
      s.result.programFailed = s.failedSinceSelector = true;
      break;
  }
}

// A clean page and one line that names what runs: the file a player gets, by its host path (the
// name the user gave it, not its alias), or the program alone.
void AnnounceProgram(Session& s, const std::string& name, const std::string& playedHost) {
  Out(s) << kClearScreen << "qrx: ";
  if (playedHost.empty()) {
    Out(s) << Line(LauncherLine::kRunning, {{"program", name}}) << "\n";
    return;
  }
  // The name comes from a music folder: nothing in it may reach the terminal as a control.
  Out(s) << Line(LauncherLine::kPlaying, {{"file", PrintableUtf8(playedHost)}, {"player", name}})
         << "\n";
}

// The selector has ended: its batch comes next, unless it left none, ended as a failure (its
// batch can then only be the exit batch, which would change nothing) or keeps ending at once.
Flow AfterSelector(Session& s, const ProgramOutcome& outcome,
                   std::chrono::steady_clock::duration took) {
  ++s.result.selectorStarts;
  bool looping = NoteSelectorRun(s.in, took, s.result.selectorEnd);
  bool failed = outcome.how != ProgramOutcome::How::kExited || outcome.code != 0;
  bool batch = ChildBatchExists(s);
  if (failed || !batch) s.result.selectorOutcome = outcome;
  if (!batch) {
    s.result.selectorLeftNoBatch = true;
    return Flow::kStop;
  }
  if (failed) {
    s.result.selectorFailed = true;
    return Flow::kStop;
  }
  if (looping) {
    s.result.selectorLooping = true;
    return Flow::kStop;
  }
  return Flow::kNext;
}

Flow RunProgramLine(Session& s, std::string_view line) {
  std::vector<std::string> words = Words(line);
  if (words.empty()) return Flow::kNext;
  std::string name = ToUtf8(words[0]);
  std::string program = LocateProgram(s, words[0]);
  if (program.empty()) {
    Complain(s, Line(LauncherLine::kProgramNotFound, {{"program", name}}));
    s.result.programFailed = s.failedSinceSelector = true;
    return Flow::kNext;
  }

  ProgramCall call;
  call.path = program;
  call.arguments.push_back(name);
  std::string played;  // the host path of the last word that names a file
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string host;
    bool file = FileWord(s, words[i], host);
    call.arguments.push_back(file ? host : ToUtf8(words[i]));
    if (file) played = host;
  }
  call.environment = s.in.environment;
  if (s.toNul) call.outputPath = "/dev/null";
  std::error_code sameError;
  bool selector = !s.in.selectorProgram.empty() &&
                  std::filesystem::equivalent(program, s.in.selectorProgram, sameError);
  if (selector) {
    PlaceSelector(s, call);
  } else if (!PlaceProgram(s, name, call)) {
    s.result.programFailed = s.failedSinceSelector = true;
    return Flow::kNext;
  }

  if (s.in.announcePrograms && !selector && !s.toNul) AnnounceProgram(s, name, played);
  RecordCtrlBreak(s.in);
  Out(s) << std::flush;
  call.terminal = s.in.terminal;
  const auto started = std::chrono::steady_clock::now();
  ProgramOutcome outcome = s.in.runProgram(call);
  if (outcome.ctrlBreak) s.in.ctrlBreakPending = true;
  if (selector) return AfterSelector(s, outcome, std::chrono::steady_clock::now() - started);
  ReportOutcome(s, name, outcome);
  return Flow::kNext;
}

bool NamesBatch(std::string_view word) {
  std::string upper = UpperSjis(word);
  return upper.size() > kBatchExtension.size() &&
         upper.compare(upper.size() - kBatchExtension.size(), kBatchExtension.size(),
                       kBatchExtension) == 0;
}

// The text of a batch named on a line or given to the interpreter.
bool ReadBatch(Interpreter& in, std::string_view name, std::string& text) {
  if (HasDrive(name) || (!name.empty() && name[0] == '\\') ||
      name.find('\\') != std::string_view::npos)
    return in.dos->ReadFile(name, text) == 0;
  // The working directory first: a batch lying among the user's files must not take the
  // place of ours.
  if (in.dos->ReadFile(name, text) == 0) return true;
  return in.dos->ReadFile(DriveText(in.dos->GetDefaultDrive()) + std::string(name), text) == 0;
}

// The redirection of a line: ">NUL" (with or without blanks, anywhere outside quotes) is taken
// out of the line; other targets and pipes are refused.
bool TakeRedirection(Session& s, std::string& line) {
  std::string kept;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(line[i]);
    if (IsSjisLead(b) && i + 1 < line.size()) {
      kept += line.substr(i, 2);
      ++i;
      continue;
    }
    char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '>' && c != '<' && c != '|')) {
      kept += c;
      continue;
    }
    if (c != '>') {
      Complain(s, Line(LauncherLine::kNoPipes, {{"line", ToUtf8(line)}}));
      return false;
    }
    std::size_t j = i + 1;
    if (j < line.size() && line[j] == '>') ++j;
    while (j < line.size() && IsBlank(line[j])) ++j;
    std::size_t end = j;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '>' && line[end] != '<' &&
           line[end] != '|')
      ++end;
    std::string target = UpperSjis(line.substr(j, end - j));
    if (target != "NUL" && target != "NUL:") {
      Complain(s, Line(LauncherLine::kOnlyNulRedirection, {{"line", ToUtf8(line)}}));
      return false;
    }
    s.toNul = true;
    i = end - 1;
  }
  line = kept;
  return true;
}

Flow RunLine(Session& s, std::string_view raw) {
  s.toNul = false;
  std::string_view text = SkipBlanks(raw);
  bool quiet = false;
  while (!text.empty() && text[0] == '@') {
    quiet = true;
    text = SkipBlanks(text.substr(1));
  }
  if (TrimAll(text).empty() || text[0] == ':') return Flow::kNext;
  if (s.echo && !quiet) Out(s) << SjisToUtf8(Prompt(*s.in.dos) + std::string(text)) << '\n';

  std::string_view args;
  const Command* command = FindCommand(text, args);
  if (command && command->run == RunRem) return Flow::kNext;
  std::string line(text);
  if (!TakeRedirection(s, line)) {
    s.result.programFailed = s.failedSinceSelector = true;
    // A COPY that did not run copied nothing: the lines after it may delete its sources.
    if (command && command->run == RunCopy) return CopyFailed(s, 0);
    return Flow::kNext;
  }
  std::string trimmed = TrimAll(line);

  if (trimmed.size() == 2 && HasDrive(trimmed)) {
    if (s.in.dos->SetDefaultDrive(DriveIndex(trimmed[0])) != 0)
      SayLine(s, Line(LauncherLine::kDosInvalidDrive));
    return Flow::kNext;
  }
  command = FindCommand(trimmed, args);
  if (command) return command->run(s, args);

  std::vector<std::string> words = Words(trimmed);
  if (!words.empty() && NamesBatch(words[0])) {
    s.chainTo = words[0];
    return Flow::kChain;
  }
  return RunProgramLine(s, trimmed);
}

// The lines of one batch until it ends, stops or passes control on.
Flow RunLines(Session& s, std::string_view text) {
  std::size_t end = text.find('\x1a');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::size_t start = 0;
  while (start < text.size()) {
    if (int signal = PendingEndSignal()) {
      s.result.endSignal = signal;
      return Flow::kStop;
    }
    std::size_t next = text.find('\n', start);
    std::string_view line =
        text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    start = next == std::string_view::npos ? text.size() : next + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Flow flow = RunLine(s, line);
    if (flow != Flow::kNext) return flow;
  }
  return Flow::kNext;
}

BatchResult RunChain(Session& s, std::string text) {
  for (;;) {
    if (RunLines(s, text) != Flow::kChain) break;
    std::string name = s.chainTo;
    if (!ReadBatch(s.in, name, text)) {
      Complain(s, Line(LauncherLine::kBatchNotFound, {{"name", ToUtf8(name)}}));
      s.result.programFailed = s.failedSinceSelector = true;
      s.result.batchMissing = true;
      break;
    }
  }
  Out(s) << std::flush;
  return s.result;
}

}  // namespace

BatchResult RunBatchFile(Interpreter& interpreter, std::string_view name) {
  Session s(interpreter);
  std::string text;
  if (!ReadBatch(interpreter, name, text)) {
    Complain(s, Line(LauncherLine::kBatchNotFound, {{"name", ToUtf8(name)}}));
    s.result.read = false;
    return s.result;
  }
  return RunChain(s, std::move(text));
}

BatchResult RunBatchText(Interpreter& interpreter, std::string_view text) {
  Session s(interpreter);
  return RunChain(s, std::string(text));
}

bool PressKeyToReturn(std::ostream& out) {
  if (!InputIsTerminal()) return false;
  WaitForKey([&out] { out << Line(LauncherLine::kReturnPrompt) << std::flush; });
  out << '\n' << std::flush;
  return true;
}

bool NoteSelectorRun(Interpreter& interpreter, std::chrono::steady_clock::duration took,
                     SelectorEnd& end) {
  // No report: the selector was killed, or is not ours; it read no key that we know of.
  if (interpreter.machineDir.empty() || !TakeSelectorEnd(interpreter.machineDir, end))
    end = SelectorEnd{};
  if (end.keyRead || took >= kQuickStart) {
    interpreter.keylessStarts = 0;
    return false;
  }
  return ++interpreter.keylessStarts > kMaxKeylessStarts;
}

void ReportSelectorFailure(const Interpreter& interpreter, const ProgramOutcome& outcome,
                           const SelectorEnd& end, bool leftNoBatch) {
  RestoreTerminalScreen();
  if (interpreter.terminal) interpreter.terminal->Restore();
  std::ostream& err = interpreter.err ? *interpreter.err : std::cerr;
  if (interpreter.out) *interpreter.out << std::flush;
  if (end.error != 0) {
    err << "qrx: "
        << Line(LauncherLine::kSelectorError,
                {{"number", std::to_string(end.error)},
                 {"text", end.text.empty() ? DefaultErrorText(end.error) : end.text}});
    if (!end.file.empty()) err << " (" << end.file << ")";
    err << "\n";
  }
  if (leftNoBatch) {
    err << "qrx: "
        << Line(LauncherLine::kSelectorLeftNoBatch,
                {{"outcome", OutcomeText(outcome)}, {"batch", kChildBatch}})
        << "\n";
  } else if (end.error == 0) {
    err << "qrx: " << Line(LauncherLine::kSelectorOutcome, {{"outcome", OutcomeText(outcome)}})
        << "\n";
  }
  err << std::flush;
}

void RecordCtrlBreak(Interpreter& interpreter) {
  if (!interpreter.ctrlBreakPending) return;
  interpreter.ctrlBreakPending = false;
  if (interpreter.machineDir.empty()) return;
  MachineState machine;
  std::string message;
  if (!LoadMachineState(interpreter.machineDir, machine, message)) return;
  machine.ctrlBreak = true;
  SaveMachineState(interpreter.machineDir, machine, message);
}

void HostTemporaryFolders(DosServices& dos, std::vector<std::string>& environment) {
  for (const char* variable : {"TMP", "TEMP"}) {
    std::string value, host;
    if (FindVariable(environment, variable, value) && HasDrive(value) &&
        dos.HostPath(value, host) == 0)
      SetVariable(environment, variable, host);
  }
}

bool FindVariable(const std::vector<std::string>& environment, std::string_view name,
                  std::string& value) {
  for (const auto& entry : environment) {
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        entry.compare(0, name.size(), name) == 0) {
      value = entry.substr(name.size() + 1);
      return true;
    }
  }
  return false;
}

void SetVariable(std::vector<std::string>& environment, std::string_view name,
                 std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  for (auto& e : environment) {
    if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0) {
      e = entry;
      return;
    }
  }
  environment.push_back(entry);
}

void RemoveVariable(std::vector<std::string>& environment, std::string_view name) {
  std::erase_if(environment, [&](const std::string& e) {
    return e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0;
  });
}

}  // namespace kv
