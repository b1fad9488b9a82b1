// Ordering the file list by name or by extension, and directory names by the same comparison.
#pragma once

#include <string>
#include <vector>

#include "frame/progress.h"
#include "frame/shared_state.h"

namespace kv {

// Sorts FileTable entries 0..fileCount-1 by the sort option (QRXOPT S): 0 leaves them in DOS
// order, 1 sorts by the name field, 2 by the extension letters and then the base name. Only the
// name fields move; the scan fills the rest afterwards. A sort tells the progress so.
void SortCatalogue(SharedState& state, Progress& progress);

// Ascending by unsigned byte values; equal keys stay next to each other.
void SortKeys(std::vector<std::string>& keys);

}  // namespace kv
