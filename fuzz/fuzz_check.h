// The fuzz targets' check: a failed one names its file, line and condition on stderr before the
// run stops, so that a report says which promise broke, not only where the process died.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kv::fuzz {

[[noreturn]] inline void CheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "check failed: %s:%d: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

// Named so that a `using kv::fuzz::Check;` keeps compiling; every call goes through the macro.
inline void Check(bool condition) {
  if (!condition) CheckFailed("?", 0, "?");
}

}  // namespace kv::fuzz

#define Check(...) \
  ((__VA_ARGS__) ? void(0) : ::kv::fuzz::CheckFailed(__FILE__, __LINE__, #__VA_ARGS__))
