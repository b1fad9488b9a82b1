// The StatusArea on row 1, which carries the current path, the notices and the questions of
// every command, and the count field on the function-key bar.
#pragma once

#include <string>
#include <string_view>

#include "frame/colours.h"
#include "frame/progress.h"
#include "frame/shared_state.h"

namespace kv {

inline constexpr int kBarRow = 24;
inline constexpr int kCountColumn = 71;

// A message in the StatusArea: its 35 cells blanked, then the text in the colour.
void ShowStatus(SharedState& state, std::string_view text, int colour = kColourStatus);
// The StatusArea at rest: the current path, or the notice of mark mode.
void ShowPath(SharedState& state);
// The notice that a command left for when it is done, in place of the path until the next key.
void ShowPendingNotice(SharedState& state);
// A number in four columns, right-aligned with its leading blank (the file count and the
// progress of long operations).
std::string CountField(int n);
// The count field at its place on the bar, in the current colour.
void PrintCount(SharedState& state, int n);

// The progress of long work as the StatusArea shows it: the stage there, the count on the bar,
// ESC typed ahead as the request to stop, and the path again at the end.
class StatusProgress final : public Progress {
 public:
  explicit StatusProgress(SharedState& state) : state_(state) {}
  void Stage(std::string_view text) override { ShowStatus(state_, text); }
  void Count(int done) override { PrintCount(state_, done); }
  bool StopAsked() override;
  void Done() override { ShowPath(state_); }

 private:
  SharedState& state_;
};

}  // namespace kv
