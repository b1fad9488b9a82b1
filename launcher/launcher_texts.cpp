/*
 * Keeps the English text of the messages in a table indexed by LauncherLine and prints them in a
 * chosen language. UseLauncherLanguage looks the English texts up in the catalogues and stores the
 * accepted translations in one process-wide list. Line then picks the stored translation or the
 * English text and hands it to FillValues, which puts the caller's values in place of the names in
 * braces. OutcomeText builds on Line to word how a program ended. Choosing a language is optional
 * and can be repeated, but it affects only lines formatted afterwards.
 */
#include "launcher/launcher_texts.h"

#include <algorithm>
#include <array>

#include "platform/host/message_catalogue.h"

namespace kv {
namespace {

// Marks a msgid for tools/make_texts.py, which collects them with xgettext --keyword=Msg.
constexpr std::string_view Msg(std::string_view text) {
  return text;
}

// The line member is there for RowsInOrder to check; lookups go by position and read only msgid.
struct LineRow {
  LauncherLine line;
  std::string_view msgid;
};

// The row at position i must describe the LauncherLine whose value is i. The msgid is also the key
// for the catalogue lookup, so rewording one here loses its translation until the catalogues carry
// the new wording. The names in braces must match those the callers pass to Line. Most rows have
// no final newline and leave it to the caller; the two usage texts bring their own.
constexpr std::array<LineRow, static_cast<std::size_t>(LauncherLine::kCount)> kLines = {{
    {LauncherLine::kOptionNeedsValue, Msg("option '{option}' requires an argument")},
    {LauncherLine::kConfigNeedsDirectory, Msg("option '--config' needs a directory")},
    {LauncherLine::kInvalidDrive,
     Msg("invalid drive '{value}' (expected L=PATH or L=PATH,removable)")},
    {LauncherLine::kDriveWithoutFolder, Msg("invalid drive '{value}': no folder given")},
    {LauncherLine::kDriveTwice, Msg("drive {letter}: is given twice")},
    {LauncherLine::kInvalidEmsPages,
     Msg("invalid number of expanded-memory pages '{value}' (0 to {most})")},
    {LauncherLine::kInvalidLanguage,
     Msg("invalid language '{value}' for --lang (expected ja or en)")},
    {LauncherLine::kUnrecognizedOption, Msg("unrecognized option '{option}'")},
    {LauncherLine::kInvalidOption, Msg("invalid option -- '{option}'")},
    {LauncherLine::kExtraOperand, Msg("extra operand '{operand}'")},
    {LauncherLine::kTryHelp, Msg("Try 'qrx --help' for more information.")},
    {LauncherLine::kUsage,
     Msg("Usage: qrx [OPTION]... [DIRECTORY]\n"
         "Start Kotavine, the music-file selector, in DIRECTORY (default: the current\n"
         "directory), and play the files it hands over with the players of QRX.CFG.\n"
         "\n"
         "  --config DIR            the directory of QRX.CFG, QRX.DEF and the jukebox\n"
         "                          slots, which sessions may share\n"
         "                          (default: $QRX_CONFIG, else $XDG_CONFIG_HOME/qrx,\n"
         "                          else ~/.config/qrx; created with a default QRX.CFG)\n"
         "  --drive L=PATH[,removable]\n"
         "                          show host folder PATH as drive L: (may be repeated;\n"
         "                          A: stays / unless given); a removable drive may be\n"
         "                          missing\n"
         "  --bat                   run the batch launcher QRX.BAT instead of the loop\n"
         "  --ems-pages N           expanded memory of N pages of 16 KB (default {pages};\n"
         "                          0: none), where the selector keeps the graphics\n"
         "                          screen and its settings across plays\n"
         "  --no-palette-driver     no resident palette driver in the machine\n"
         "  --lang ja|en            the language of the texts (default: from the locale,\n"
         "                          Japanese for ja, C and POSIX, else English)\n"
         "  --no-mouse              leave the mouse to the terminal\n"
         "  -h, --help              show this help and exit\n"
         "      --version           show the version and exit\n"
         "\n"
         "Exit status: 0 after quitting, 1 when the selector failed, 2 for bad arguments or\n"
         "without a terminal.\n")},
    {LauncherLine::kCommandUsage,
     Msg("Usage: qrx-command [FILE.BAT | /C LINE | --no-player FILE]\n"
         "Run a batch of Kotavine with DOS semantics, or with no argument start the\n"
         "shell ($SHELL, else /bin/sh) in the current directory of the default drive.\n"
         "--no-player says that no player is configured for the file's type and waits\n"
         "for a key.\n")},
    {LauncherLine::kNoConfigDirectory,
     Msg("cannot name the configuration directory: HOME is not set (use --config DIR)")},
    {LauncherLine::kCannotCreate, Msg("cannot create {path}: {reason}")},
    {LauncherLine::kNotADirectory, Msg("{path} is not a directory")},
    {LauncherLine::kCannotWrite, Msg("cannot write {path}: {reason}")},
    {LauncherLine::kDriveNotAFolder, Msg("drive {letter}: {path} is not a folder")},
    {LauncherLine::kCannotStartIn, Msg("cannot start in {path}: {reason}")},
    {LauncherLine::kOnNoDrive, Msg("{path} is on none of the drives (map one with --drive)")},
    {LauncherLine::kSelectorProgramOutcome, Msg("the selector {program} {outcome}")},
    {LauncherLine::kSelectorOutcome, Msg("the selector {outcome}")},
    {LauncherLine::kSelectorLeftNoBatch,
     Msg("the selector {outcome} and left no {batch}; stopping.")},
    {LauncherLine::kSelectorError, Msg("error {number}: {text}")},
    {LauncherLine::kKeylessStarts,
     Msg("the selector ended at once {count} times in a row without reading a key; stopping.")},
    {LauncherLine::kCannotReadSelectorBatch, Msg("cannot read the selector's {file}")},
    {LauncherLine::kCannotRead, Msg("cannot read {file}")},
    {LauncherLine::kBatchStartedNoSelector,
     Msg("{batch} did not start the selector {program}; stopping.")},
    {LauncherLine::kBatchWithoutExit, Msg("{batch} ended without the exit batch; stopping.")},
    {LauncherLine::kExitedWithStatus, Msg("exited with status {status}")},
    {LauncherLine::kStoppedBySignal, Msg("was stopped by signal {signal}")},
    {LauncherLine::kStoppedBySignalNamed, Msg("was stopped by signal {signal} ({name})")},
    {LauncherLine::kCouldNotStart, Msg("could not be started: {reason}")},
    {LauncherLine::kPlaying, Msg("playing {file} with {player}")},
    {LauncherLine::kRunning, Msg("running {program}")},
    {LauncherLine::kReturnPrompt, Msg("Press any key to return to Kotavine.")},
    {LauncherLine::kProgramNotFound, Msg("{program}: program not found")},
    {LauncherLine::kProgramCouldNotStart, Msg("{program} could not be started: {reason}")},
    {LauncherLine::kProgramStatus, Msg("{program} ended with status {status}")},
    {LauncherLine::kProgramOutcome, Msg("{program} {outcome}")},
    {LauncherLine::kCannotRunIn, Msg("{program}: cannot run in {folder}: {reason}")},
    {LauncherLine::kCopyFailed, Msg("COPY failed; the rest of the batch was not run.")},
    {LauncherLine::kNoPipes, Msg("pipes and input redirection are not supported: {line}")},
    {LauncherLine::kOnlyNulRedirection, Msg("only >NUL redirection is supported: {line}")},
    {LauncherLine::kBatchNotFound, Msg("{name}: batch file not found")},
    {LauncherLine::kTypeExit, Msg("Type exit to return to Kotavine.")},
    {LauncherLine::kNoPlayerForType,
     Msg("no player for {extension} files is configured; see QRX.CFG")},
    {LauncherLine::kNoPlayerForFiles, Msg("no player for these files is configured; see QRX.CFG")},
    {LauncherLine::kDosEchoOn, Msg("ECHO is on")},
    {LauncherLine::kDosEchoOff, Msg("ECHO is off")},
    {LauncherLine::kDosFileNotFound, Msg("File not found")},
    {LauncherLine::kDosPathNotFound, Msg("Path not found")},
    {LauncherLine::kDosInvalidDrive, Msg("Invalid drive")},
    {LauncherLine::kDosNotReady, Msg("Drive not ready")},
    {LauncherLine::kDosAccessDenied, Msg("Access denied")},
    {LauncherLine::kDosDiskFull, Msg("Insufficient disk space")},
    {LauncherLine::kDosInvalidFileName, Msg("Invalid file name")},
    {LauncherLine::kDosPathAccess, Msg("Path/File access error")},
    {LauncherLine::kDosError, Msg("Error {number}")},
    {LauncherLine::kDosInvalidDirectory, Msg("Invalid directory")},
    {LauncherLine::kDosSyntaxError, Msg("Syntax error")},
    {LauncherLine::kDosParameterMissing, Msg("Required parameter missing")},
    {LauncherLine::kDosEmptyFileName, Msg("Invalid file name - \"\"")},
    {LauncherLine::kDosTooManyParameters, Msg("Too many parameters")},
    {LauncherLine::kDosNoJoining, Msg("Joining files with + is not supported")},
    {LauncherLine::kDosSeveralIntoOne, Msg("Cannot copy several files into the one file {file}")},
    {LauncherLine::kDosOntoItself, Msg("File cannot be copied onto itself - {file}")},
    {LauncherLine::kDosCopied, Msg("{count} file(s) copied")},
}};

// Runs at compile time. The array always has kCount elements, so a LauncherLine added without a
// row leaves the last element zero-initialized: its line is then value 0, kOptionNeedsValue, which
// differs from its index and stops the build. Swapped rows are caught the same way.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kLines.size(); ++i)
    if (static_cast<std::size_t>(kLines[i].line) != i) return false;
  return true;
}
static_assert(RowsInOrder(), "a row of kLines out of the order of LauncherLine");

// The translations in place of the msgids, by line; an empty entry keeps the msgid.
std::vector<std::string>& ChosenLines() {
  // Built on the first call and empty until a language is chosen, which Line takes to mean
  // English. There is no lock around it, so a language must not be chosen while another thread
  // formats a line.
  static std::vector<std::string> lines;
  return lines;
}

// Sorting lets a translation reorder its values: "{name} ({signal})" compares equal to "{signal}
// ({name})". Repeated names stay in the list, so a translation that uses a name twice where the
// msgid has it once counts as different.
std::vector<std::string> SortedNames(std::string_view text) {
  std::vector<std::string> names = ValueNames(text);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The order of the result is the order of kLines, and UseLauncherLanguage relies on it to match
// translations to lines by index. The views point at string literals and stay valid for the whole
// run.
std::vector<std::string_view> LauncherMsgids() {
  std::vector<std::string_view> msgids;
  for (const LineRow& row : kLines) msgids.push_back(row.msgid);
  return msgids;
}

// Replaces the whole list rather than merging into it, so after a second call no line of the
// earlier language remains.
void UseLauncherLanguage(const std::string& language, const std::string& localeFolder) {
  std::vector<std::string_view> msgids = LauncherMsgids();
  std::vector<std::string> found = CatalogueLookups(language, localeFolder, msgids);
  // Gives the list exactly one entry per line, so that the loop below can index both lists
  // together; entries added here are empty and leave their lines in English.
  found.resize(msgids.size());
  // A translation that lost or misspelt a name would drop what it stands for.
  for (std::size_t i = 0; i < msgids.size(); ++i)
    if (!found[i].empty() && SortedNames(found[i]) != SortedNames(msgids[i])) found[i].clear();
  ChosenLines() = std::move(found);
}

// Also serves to compare a translation with its msgid, so it has to see the same names that
// FillValues would replace. The search resumes just after each opening brace, not after the
// closing one, which finds a name behind a stray brace: "{a{file}" gives only "file".
std::vector<std::string> ValueNames(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    std::string_view name = text.substr(open + 1, close - open - 1);
    // An empty pair "{}" is no name, and a candidate with another opening brace inside is dropped
    // because the inner brace is tried on the next round.
    if (!name.empty() && name.find('{') == std::string_view::npos) names.emplace_back(name);
  }
  return names;
}

// Works in a single pass from left to right and never scans what it has inserted. With file given
// as "{x}.mid", "cannot read {file}" becomes "cannot read {x}.mid" even if a value named x is
// passed too.
std::string FillValues(std::string_view text, LineValues values) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('{', at);
    // Without an opening brace, close becomes npos as well, so the one test below ends the loop
    // both when no brace is left and when the last one is never closed.
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    std::string_view name = text.substr(open + 1, close - open - 1);
    // If a name is passed twice, the first pair wins.
    auto value = std::find_if(values.begin(), values.end(),
                              [&](const auto& pair) { return pair.first == name; });
    if (value != values.end()) {
      out.append(value->second);
      at = close + 1;
    } else {
      // Nobody gave a value for this name. Only the brace is copied and the scan goes on right
      // behind it, so an unknown "{foo}" comes out unchanged, and in "{a{file}" the inner name is
      // still filled.
      out.push_back('{');
      at = open + 1;
    }
  }
  // Copies what follows the last replaced name, including an unclosed brace; a text without names
  // is copied whole here.
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

// The line must be a real row: kCount only gives the size of the table, and there is no bounds
// check on kLines.
std::string Line(LauncherLine line, LineValues values) {
  const auto index = static_cast<std::size_t>(line);
  const std::vector<std::string>& chosen = ChosenLines();
  std::string_view text = kLines[index].msgid;
  // The size test covers the time before any language is chosen, when the list is empty. An empty
  // entry means that there was no usable translation.
  if (index < chosen.size() && !chosen[index].empty()) text = chosen[index];
  return FillValues(text, values);
}

// The meaning of code depends on how: an exit status, a signal number or a system error number.
// The result is a fragment without a subject, made to go in as {outcome}; status 3 in
// kSelectorOutcome reads "the selector exited with status 3" in English.
std::string OutcomeText(const ProgramOutcome& outcome) {
  const std::string number = std::to_string(outcome.code);
  switch (outcome.how) {
    case ProgramOutcome::How::kExited:
      return Line(LauncherLine::kExitedWithStatus, {{"status", number}});
    case ProgramOutcome::How::kSignalled: {
      std::string name = SignalText(outcome.code);
      // A signal without a known text gets the shorter line, which avoids empty parentheses after
      // the number.
      if (name.empty()) return Line(LauncherLine::kStoppedBySignal, {{"signal", number}});
      return Line(LauncherLine::kStoppedBySignalNamed, {{"signal", number}, {"name", name}});
    }
    case ProgramOutcome::How::kNotStarted:
      break;
  }
  // The values are views, so the temporary string with the reason must outlive the call; it does,
  // as it lasts until the end of the full expression.
  return Line(LauncherLine::kCouldNotStart, {{"reason", SystemErrorText(outcome.code)}});
}

}  // namespace kv
