// qrx-view, our picture player for MAG and PI files, as a function of its command line so that
// tests can run it in-process as well as from the built program.
//
//   qrx-view FILE               decodes the picture and reports its size, place and comment
//   qrx-view --png OUT.png FILE writes the picture, as the 16 colours the screen shows, to a PNG
//
// Status 0 on success, 1 with a one-line message on the error stream for a file that is not a
// picture we can read (or an output that cannot be written), 2 for a wrong command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kv {

inline constexpr int kViewOk = 0;
inline constexpr int kViewBadFile = 1;
inline constexpr int kViewUsage = 2;

// Any file larger than this is not a picture of ours; it is refused before it is read.
inline constexpr std::size_t kMaxPictureFileBytes = 64u << 20;

// The whole file, or false with a message.
bool ReadPictureFile(const std::string& path, std::string& bytes, std::string& message);

// arguments excludes the program's name.
int RunQrxView(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kv
