// The least program that shows the titles of a folder, the yardstick of the scan benchmarks:
// one pass over the folder's entries, then each listed file opened, the bytes of its title read,
// closed.
#pragma once

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/title_reader.h"

namespace kvbench {

// The host spellings of the listed extensions (bench/song_folder.h).
inline constexpr std::string_view kListedExtensions[] = {".mid", ".rcp", ".sng",
                                                         ".seq", ".mag", ".pi"};

// What the least program does for the same titles: open each file, read the bytes a title
// needs, close. Unbuffered, the read asks for those bytes alone and nothing else is asked.
inline std::size_t OpenAndRead(const std::vector<std::string>& paths) {
  char buffer[kv::kTitleReadBytes];
  std::size_t total = 0;
  for (const auto& path : paths) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) continue;
    std::setvbuf(file, nullptr, _IONBF, 0);
    total += std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
  }
  return total;
}

// The least program over a folder: one pass over its entries, then OpenAndRead of the listed
// ones.
inline std::size_t MinimalLoop(const std::filesystem::path& dir) {
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string extension = entry.path().extension().string();
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view wanted : kListedExtensions)
      if (extension == wanted) listed.push_back(entry.path().string());
  }
  return OpenAndRead(listed);
}

}  // namespace kvbench
