/*
 * Orders the file list by building one key per entry, sorting the keys and writing them back as
 * names.
 */
#include "catalogue/sort.h"

#include <algorithm>

#include "frame/texts.h"

namespace kv {

void SortKeys(std::vector<std::string>& keys) {
  // std::string compares its bytes as unsigned char, which is the order wanted.
  std::stable_sort(keys.begin(), keys.end());
}

void SortCatalogue(SharedState& state, Progress& progress) {
  int mode = DigitValue(QrxOpt(state, 'S'));
  if (mode == 0) return;
  progress.Stage(kTextSortingFiles);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(state.fileCount));
  for (int i = 0; i < state.fileCount; ++i) {
    const std::string& name = state.fileTable[i].name;
    // Mode 2 rotates the extension letters to the front, so "SONG    .MID" sorts as "MIDSONG
    // ."; the loop below rotates each key back.
    keys.push_back(mode == 2 ? name.substr(9, 3) + name.substr(0, 9) : name);
  }
  SortKeys(keys);
  for (int i = 0; i < state.fileCount; ++i)
    state.fileTable[i].name = mode == 2 ? keys[i].substr(3, 9) + keys[i].substr(0, 3) : keys[i];
}

}  // namespace kv
