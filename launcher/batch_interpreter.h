// The command interpreter: runs batch lines (Shift JIS) with DOS semantics over DosServices,
// never through a shell. @ and ECHO, REM, CLS, drive changes, CD, SET, DEL and COPY with
// wildcards and >NUL, chaining into another .BAT, and programs found on the host PATH whose
// file words become host paths.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_services.h"
#include "platform/host/host_process.h"
#include "platform/machine/selector_end.h"

namespace kv {

struct Interpreter {
  DosServices* dos = nullptr;
  // NAME=value, the environment that SET changes and that every program gets.
  std::vector<std::string> environment;
  // The host folder of names without a drive and a leading backslash (the configuration
  // directory); the selector starts there.
  std::string workingDir;
  // The machine directory in which a Ctrl+C typed during a program is recorded for the next
  // start of the selector; empty: it is not recorded.
  std::string machineDir;
  // Host path of the selector. A run of it must leave CHILD.BAT in the working directory;
  // when it does not, the batch stops, so that a batch chain never loops on a failing selector.
  std::string selectorProgram;
  std::ostream* out = nullptr;  // messages and echoed lines
  std::ostream* err = nullptr;  // what must be seen even under >NUL
  // Before the selector starts again after a program failed, ask for a key so that the message
  // can be read (a terminal is there to answer).
  bool waitAfterFailure = false;
  bool ctrlBreakPending = false;  // seen, not yet written to the machine file
  // The selector's own batches, run by the Launcher: no line is echoed and CLS leaves the
  // terminal alone, since the selector's screen is gone when they run and what the terminal
  // shows is the user's own.
  bool quiet = false;
  // The modes of our terminal, put back after every program; null: left as the program leaves
  // them.
  const TerminalModes* terminal = nullptr;
  // Before each program but the selector: a clean page and one line naming the file it gets,
  // so that a player's output does not run on from the text that stood there before.
  bool announcePrograms = false;
  // Starts of the selector, one after another, that ended at once without reading a key.
  int keylessStarts = 0;
  // Where the progress of a large copy is shown (-1: nowhere): the selector's status area on its
  // terminal, or one line of its own.
  int progressFd = -1;
  bool progressInStatusArea = false;
  // How programs are found on PATH and run: the host's own, or a test's stand-ins.
  std::string (*findProgram)(std::string_view name, std::string_view pathValue) = FindProgram;
  ProgramOutcome (*runProgram)(const ProgramCall& call) = RunProgram;
};

struct BatchResult {
  bool read = true;            // false: the batch could not be read (nothing ran)
  bool programFailed = false;  // a program (or a named batch) was not found, or failed
  bool stopped = false;        // a COPY failed: the rest of the batch did not run
  bool deleteFailed = false;   // a DEL found nothing to delete or could not delete a file
  int endSignal = 0;           // the batch stopped for a signal that ends us
  bool batchMissing = false;   // a batch that a line passed control to was not found
  int selectorStarts = 0;
  bool selectorLeftNoBatch = false;
  // The selector ended as a failure (a status, a signal): the chain stopped.
  bool selectorFailed = false;
  // The selector ended at once, start after start, without reading a key: the chain stopped.
  bool selectorLooping = false;
  ProgramOutcome selectorOutcome;  // with selectorLeftNoBatch or selectorFailed
  SelectorEnd selectorEnd;         // what the selector reported of its last run
};

// More starts in a row that end at once without a key than this are a loop (a jukebox of 20
// makes 21).
inline constexpr int kMaxKeylessStarts = 30;
// A run of the selector shorter than this ended at once.
inline constexpr auto kQuickStart = std::chrono::seconds(2);

inline constexpr std::string_view kBatchExtension = ".BAT";

// Shows "Press any key to return to Kotavine." and waits for a key; false when there is no terminal
// to wait at.
bool PressKeyToReturn(std::ostream& out);

// Takes what the selector reported of its run (from the machine directory) and counts a quick
// run without a key among the keyless starts; true when they have become a loop.
bool NoteSelectorRun(Interpreter& interpreter, std::chrono::steady_clock::duration took,
                     SelectorEnd& end);

// Puts the terminal back after a selector that did not end cleanly (its screen, cursor, keypad,
// keyboard protocol and line settings), then says how it ended: the error it showed, or its
// outcome; with leftNoBatch also that it left no batch.
void ReportSelectorFailure(const Interpreter& interpreter, const ProgramOutcome& outcome,
                           const SelectorEnd& end, bool leftNoBatch);

// Runs a batch: a DOS path, or a name found in the working directory and then in the current
// directory of the default drive. Control passes along the chain of batches it names.
BatchResult RunBatchFile(Interpreter& interpreter, std::string_view name);
// Runs the lines of a batch text (CR LF or LF lines; 1Ah ends it).
BatchResult RunBatchText(Interpreter& interpreter, std::string_view text);

// Writes a Ctrl+C seen during a program into the machine file, when there is one to write.
void RecordCtrlBreak(Interpreter& interpreter);

// Host programs want host folders: a DOS path in TMP or TEMP becomes the folder it names.
void HostTemporaryFolders(DosServices& dos, std::vector<std::string>& environment);

// The environment as a list of NAME=value strings: the value of a name (false when it is not
// there), and setting or removing one (names compared exactly).
bool FindVariable(const std::vector<std::string>& environment, std::string_view name,
                  std::string& value);
void SetVariable(std::vector<std::string>& environment, std::string_view name,
                 std::string_view value);
void RemoveVariable(std::vector<std::string>& environment, std::string_view name);

}  // namespace kv
