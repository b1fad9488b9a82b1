// What the fuzz targets over a whole machine share: a temporary tree (memory-backed when the
// host has one, since some inputs make the program rewrite a file with an fsync), removed when
// the run ends, and checks that stop the run at once.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_check.h"

namespace kv::fuzz {

inline void WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out));
}

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A new folder named prefix + a random number of ten digits, removed when the process ends.
inline std::filesystem::path MakeRoot(const std::string& prefix) {
  namespace fs = std::filesystem;
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::random_device seed;
  for (;;) {
    // Always ten digits, so that every run's paths have the same lengths and take the same code.
    std::string number = std::to_string(seed());
    fs::path root = base / (prefix + std::string(10 - number.size(), '0') + number);
    if (fs::create_directory(root)) {
      static fs::path removed;
      removed = root;
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(removed, ignored);
      });
      return root;
    }
  }
}

}  // namespace kv::fuzz
