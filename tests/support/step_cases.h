// One step of a 20-row list up or down, from a top index and cursor row to where they stand
// after it: the list view and the window under every list must agree on each.
#pragma once

#include <ostream>
#include <vector>

namespace kv::test {

struct StepCase {
  const char* what;
  int count, topIndex, cursorRow;
  bool down;
  int topAfter, rowAfter;
};

inline void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.what;
}

inline std::vector<StepCase> StepCases() {
  return {{"down on the last item of a short list stays", 7, 0, 6, true, 0, 6},
          {"down on the last item stays", 25, 5, 19, true, 5, 19},
          {"down on the last row scrolls", 25, 0, 19, true, 1, 19},
          {"down inside the page", 25, 0, 3, true, 0, 4},
          {"down in an empty list stays", 0, 0, 0, true, 0, 0},
          {"up on the first row scrolls", 25, 3, 0, false, 2, 0},
          {"up on the first item stays", 25, 0, 0, false, 0, 0},
          {"up inside the page", 25, 0, 5, false, 0, 4}};
}

}  // namespace kv::test
