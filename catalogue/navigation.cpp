#include "catalogue/navigation.h"

namespace kv {

int PathComponents(std::string_view path) {
  int n = 0;
  for (std::size_t pos = FindSjis(path, '\\'); pos != std::string_view::npos;
       pos = FindSjis(path, '\\', pos + 1))
    ++n;
  return n;
}

int SplitPath(SharedState& state, std::string_view path) {
  int n = 0;
  std::size_t start = 0;
  for (std::size_t pos = FindSjis(path, '\\'); pos != std::string_view::npos && n < kMaxPathDepth;
       pos = FindSjis(path, '\\', pos + 1)) {
    state.pathParts[++n] = std::string(path.substr(start, pos + 1 - start));
    start = pos + 1;
  }
  for (int k = n + 1; k < kPathSlots; ++k) state.pathParts[k].clear();
  state.pathParts[0].clear();
  return n;
}

std::string JoinPath(const SharedState& state, int n) {
  std::string path;
  for (int k = 0; k <= n && k < kPathSlots; ++k) path += state.pathParts[k];
  return path;
}

}  // namespace kv
