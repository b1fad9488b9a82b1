// Writing a whole buffer to a descriptor, for the places that cannot use a stream: a signal
// handler, a child between fork and exec, a terminal written byte for byte.
#pragma once

#include <string_view>

namespace kv {

// Writes every byte, going on after an interrupted or short write; 0, or the errno of the
// failure (EIO when the descriptor takes nothing). Calls write() alone, so that a signal handler
// and a forked child may use it.
int WriteAll(int fd, std::string_view bytes);

}  // namespace kv
