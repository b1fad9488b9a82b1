// The kernel's own listing of a folder and nothing more: getdents64 over it with a buffer of its
// size, the yardstick of what a listing of many entries costs above the kernel.
#pragma once

#include <cstddef>
#include <string>

namespace kv {

// The count of the folder's entries (with . and ..); 0 when it cannot be opened.
std::size_t CountEntriesByKernel(const std::string& folder);

}  // namespace kv
