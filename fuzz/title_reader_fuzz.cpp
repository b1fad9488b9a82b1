// Any file content must give a title or the empty title: no crash, no hang, no read beyond the
// bytes. The first input byte picks the extension field, the rest is the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/title_reader.h"
#include "frame/text_util.h"
#include "fuzz/fuzz_check.h"

namespace {

using kv::fuzz::Check;

constexpr std::array<std::string_view, 16> kExtensions{
    ".MCP", ".RCP", ".R36", ".G36", ".SNG", ".MM2", ".MID", ".STD",
    ".MFF", ".SSW", ".RMI", ".SEQ", ".MAG", ".HG ", ".PI ", ".DOC"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view extension = kExtensions[data[0] % kExtensions.size()];
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string title = kv::TitleFromBytes(extension, file);
  // Every title is made of the file's bytes, except the "?" of a file without a meta event.
  if (title != "?") Check(title.size() <= file.size());

  std::string cleaned = kv::CleanTitle(title);
  Check(cleaned.size() == title.size());
  for (char c : cleaned) Check(static_cast<unsigned char>(c) >= 32);

  // The caller reads only the first bytes of a file; the stored title must not depend on more.
  // A text item may start behind any number of blanks, so it is the one rule left out here.
  if (file.size() > kv::kTitleReadBytes && extension != ".SNG") {
    std::string head = kv::TitleFromBytes(extension, file.substr(0, kv::kTitleReadBytes));
    Check(kv::Fixed(kv::CleanTitle(head), kv::kTitleWidth) == kv::Fixed(cleaned, kv::kTitleWidth));
  }
  return 0;
}
