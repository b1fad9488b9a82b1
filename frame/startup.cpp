/*
 * Takes the selector from its command line to an exit status. RunSelector builds the shared state,
 * StartUp fills it step by step, and MainLoop then runs on it. Endings travel as exceptions: a
 * QuitRequest leads to Quit, a FatalError to the error screen and the exit batch, and both finish
 * as a ProgramEnd whose status is returned.
 */
#include "frame/startup.h"

#include <memory>

#include "catalogue/dir_cache.h"
#include "catalogue/navigation.h"
#include "config/configuration.h"
#include "config/option_states.h"
#include "frame/error_trap.h"
#include "frame/main_loop.h"
#include "frame/texts.h"
#include "graphics/palette.h"
#include "graphics/screen_copy.h"
#include "handoff/hand_off.h"
#include "handoff/jukebox.h"
#include "handoff/resume_state.h"
#include "platform/dos/dos_errors.h"
#include "platform/host/sjis_display.h"
#include "screen/list_view.h"

namespace kv {

namespace {

// The words of the command tail: the launch kind when launchKind is given, and whether a /P word
// carries the marker.
bool ReadCommandLine(std::string_view commandTail, std::string* launchKind) {
  std::size_t start = 0;
  while (start < commandTail.size() && commandTail[start] == ' ') ++start;
  // The added blank ends the last word too, so the find below succeeds for every word. Without it,
  // npos + 1 would wrap pos to 0 and the loop would never end.
  std::string tail = UpperSjis(commandTail.substr(start)) + " ";
  bool marker = false;
  std::size_t pos = 0;
  while (pos < tail.size()) {
    std::size_t blank = tail.find(' ', pos);
    std::string word = tail.substr(pos, blank - pos);
    pos = blank + 1;
    // Runs of blanks give empty words, and word[1] needs two bytes. The first character is not
    // examined: "-C" counts like "/C".
    if (word.size() < 2) continue;
    switch (word[1]) {
      case 'B':
        if (launchKind) *launchKind = ".BAT";
        break;
      case 'C':
        if (launchKind) *launchKind = ".COM";
        break;
      case 'P':
        // For a bare "/P" the compare starts at the word's end, which is allowed and finds an
        // empty text, so no marker.
        if (word.compare(2, kLaunchMarker.size(), kLaunchMarker) == 0) marker = true;
        break;
      default:
        break;
    }
  }
  return marker;
}

}  // namespace

bool CheckCommandLine(SharedState& state, std::string_view commandTail) {
  return ReadCommandLine(commandTail, &state.launchKind);
}

bool CarriesLaunchMarker(std::string_view commandTail) {
  return ReadCommandLine(commandTail, nullptr);
}

bool KeepGraphics(const SharedState& state) {
  for (const auto& entry : state.dos.EnvironmentStrings()) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    if (TrimRight(entry.substr(0, equals)) == "QBGRPNEC") return true;
  }
  return false;
}

void Quit(SharedState& state) {
  ReleaseSettings(state);
  state.screen.ClearAll();
  int playerNo = 0;
  HandOff(state, "", "", playerNo, HandOffMode::kNormal);
  throw ProgramEnd{0};
}

namespace {

void StartUp(SharedState& state, std::string_view commandTail) {
  state.screen.ClearText();
  // launchKind may already be set when this fails. The ProgramEnd below bypasses both Quit and the
  // error screen, so no configuration is read and status 1 is returned.
  if (!CheckCommandLine(state, commandTail)) {
    state.screen.Locate(1, 1);
    state.screen.PrintLine(kTextStartFromLauncher);
    throw ProgramEnd{1};
  }
  ReadConfiguration(state);
  ScanEnvironment(state);
  ChoosePalette(state);
  CopyGraphicsPage(state);
  DrawFrame(state);
  ReadResumeHeader(state);
  state.pathDepth = SplitPath(state, state.currentDir);
  state.currentDir = JoinPath(state, state.pathDepth);
  LoadResumedListing(state);
  state.keys.ResetKeyboard();
}

// What the Launcher is told of an error screen: the number, its text and the file it concerns
// (QRX.CFG for the errors of the configuration).
void DescribeError(SharedState& state, const FatalError& error, SelectorEnd& end) {
  end.error = error.number;
  end.text = SjisToUtf8(ErrorText(state, error));
  end.file = error.file;
  if (end.file.empty() && error.number >= kErrCfgMalformed && error.number <= kErrCfgMissing)
    state.dos.HostPath(kConfigFile, end.file);
}

}  // namespace

std::vector<std::string> ConfigurationFiles() {
  return {std::string(kConfigFile), std::string(kDefaultsFile), std::string(kLauncherBatch),
          std::string(kJukeboxSlotPattern)};
}

int RunSelector(Platform platform, std::string_view commandTail, SelectorEnd* end) {
  platform.dos->SetConfigurationFiles(ConfigurationFiles());
  auto state = std::make_unique<SharedState>(platform);
  bool keepGraphics = KeepGraphics(*state);
  if (!keepGraphics) platform.graphics->Clear();
  int status = 0;
  try {
    // Three levels, because a handler's own exceptions reach only the try blocks around it. A
    // FatalError thrown by Quit still gets the error screen from the middle level, while one
    // thrown by WriteExitBatch goes to the outermost and cannot start the error screen again.
    try {
      try {
        StartUp(*state, commandTail);
        MainLoop(*state);
      } catch (const QuitRequest&) {
        Quit(*state);
      }
    } catch (const FatalError& error) {
      // Filled before ErrorTrap and WriteExitBatch, so the caller has the details even when the
      // exit batch fails.
      if (end) DescribeError(*state, error, *end);
      ErrorTrap(*state, error);
      WriteExitBatch(*state);
      // The exit batch is written; the program still ends as a failure.
      throw ProgramEnd{kStatusFatalError};
    }
  } catch (const ProgramEnd& programEnd) {
    status = programEnd.status;
  } catch (const FatalError&) {
    // The exit batch itself could not be written: end without one.
    status = kStatusFatalError;
  }
  if (!keepGraphics) platform.graphics->Clear();
  return status;
}

}  // namespace kv
