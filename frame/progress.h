// How long work below the screens (a scan, a refresh of the listing cache) tells the user what it
// is doing and how far it has come, and learns that the user asked it to stop, without drawing
// or reading keys itself. The screens hand in the StatusArea's (screen/status_area.h).
#pragma once

#include <string_view>

namespace kv {

class Progress {
 public:
  virtual ~Progress() = default;
  // What the work is doing now (Shift JIS).
  virtual void Stage(std::string_view text) = 0;
  // How many of its steps are done.
  virtual void Count(int done) = 0;
  // True when the user asked it to stop (ESC typed ahead); asked once a step.
  virtual bool StopAsked() = 0;
  // The work is over.
  virtual void Done() = 0;
};

}  // namespace kv
