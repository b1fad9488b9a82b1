// The lines that qrx and qrx-command print, in the language chosen at start. Their msgids are
// English, so that they read as they are without any catalogue; po/ja.po gives the Japanese, and
// a translator's po/LANG.po gives them beside the selector's texts. A line names what it is
// given in braces ("{file}"), so that a translation may order the words as its language does.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/host_process.h"

namespace kv {

enum class LauncherLine {
  // the command line
  kOptionNeedsValue,
  kConfigNeedsDirectory,
  kInvalidDrive,
  kDriveWithoutFolder,
  kDriveTwice,
  kInvalidEmsPages,
  kInvalidLanguage,
  kUnrecognizedOption,
  kInvalidOption,
  kExtraOperand,
  kTryHelp,
  kUsage,
  kCommandUsage,
  // the configuration directory, the drives and the start directory
  kNoConfigDirectory,
  kCannotCreate,
  kNotADirectory,
  kCannotWrite,
  kDriveNotAFolder,
  kCannotStartIn,
  kOnNoDrive,
  // the selector
  kSelectorProgramOutcome,
  kSelectorOutcome,
  kSelectorLeftNoBatch,
  kSelectorError,
  kKeylessStarts,
  kCannotReadSelectorBatch,
  kCannotRead,
  kBatchStartedNoSelector,
  kBatchWithoutExit,
  // how a program ended
  kExitedWithStatus,
  kStoppedBySignal,
  kStoppedBySignalNamed,
  kCouldNotStart,
  // the programs that the batches run
  kPlaying,
  kRunning,
  kReturnPrompt,
  kProgramNotFound,
  kProgramCouldNotStart,
  kProgramStatus,
  kProgramOutcome,
  kCannotRunIn,
  kCopyFailed,
  kNoPipes,
  kOnlyNulRedirection,
  kBatchNotFound,
  kTypeExit,
  kNoPlayerForType,
  kNoPlayerForFiles,
  // the messages of the commands, as DOS words them
  kDosEchoOn,
  kDosEchoOff,
  kDosFileNotFound,
  kDosPathNotFound,
  kDosInvalidDrive,
  kDosNotReady,
  kDosAccessDenied,
  kDosDiskFull,
  kDosInvalidFileName,
  kDosPathAccess,
  kDosError,
  kDosInvalidDirectory,
  kDosSyntaxError,
  kDosParameterMissing,
  kDosEmptyFileName,
  kDosTooManyParameters,
  kDosNoJoining,
  kDosSeveralIntoOne,
  kDosOntoItself,
  kDosCopied,
  kCount
};

using LineValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The msgid of every line, by LauncherLine.
std::vector<std::string_view> LauncherMsgids();

// Takes the lines of language from the catalogues under localeFolder; a line that no catalogue
// has, or whose translation names other values than its msgid, stays English.
void UseLauncherLanguage(const std::string& language, const std::string& localeFolder);

// The line in the chosen language (English before any choice) with its values in place. A value
// is put in as it stands: braces in a file name are not read as names.
std::string Line(LauncherLine line, LineValues values = {});
// The same for a text that names values, such as a translation read from a catalogue.
std::string FillValues(std::string_view text, LineValues values);
// How a program ended, as a line's {outcome}: "exited with status 3", "was stopped by signal 9
// (Killed)", "could not be started: ..." (the reasons and the signals' names are the C library's).
std::string OutcomeText(const ProgramOutcome& outcome);
// The names in braces that a text gives, in order.
std::vector<std::string> ValueNames(std::string_view text);

}  // namespace kv
