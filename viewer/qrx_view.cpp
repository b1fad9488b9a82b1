#include "viewer/qrx_view.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "platform/sjis_display.h"
#include "viewer/mag_decoder.h"
#include "viewer/picture.h"
#include "viewer/png_file.h"

namespace kv {

namespace {

constexpr const char* kHelp =
    "Usage: qrx-view [--png OUT.png] FILE\n"
    "Decodes a MAG or PI picture and tells its size, place and comment.\n"
    "  --png OUT.png  write the picture in the 16 colours the screen shows to OUT.png\n";

int Usage(std::ostream& err, const std::string& problem) {
  err << "qrx-view: " << problem << "\nTry 'qrx-view --help'\n";
  return kViewUsage;
}

int BadFile(std::ostream& err, const std::string& path, const std::string& message) {
  err << "qrx-view: " << path << ": " << message << "\n";
  return kViewBadFile;
}

void Report(std::ostream& out, const std::string& path, std::string_view file,
            const Picture& picture) {
  out << path << ": " << (file.starts_with(kMagSignature) ? "MAG" : "PI") << ", " << picture.width
      << " x " << picture.height << " at " << picture.x << ", " << picture.y << ", "
      << picture.palette.size() << " colours" << (picture.doubledLines ? ", 200 lines" : "")
      << "\n";
  out << "comment: " << SjisToUtf8(picture.comment) << "\n";
}

}  // namespace

bool ReadPictureFile(const std::string& path, std::string& bytes, std::string& message) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    message = error ? error.message() : "not a file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    message = error.message();
    return false;
  }
  if (size > kMaxPictureFileBytes) {
    message = "too large to be a picture (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = "cannot be opened";
    return false;
  }
  bytes.assign(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A file that shrank while we read it is taken as far as it went.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    message = "cannot be read";
    return false;
  }
  return true;
}

int RunQrxView(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::string pngPath, picturePath;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return kViewOk;
    }
    if (a == "--png") {
      if (i + 1 >= arguments.size()) return Usage(err, "--png needs the name of the PNG file");
      pngPath = arguments[++i];
    } else if (a.starts_with("-") && a != "-") {
      return Usage(err, "unrecognized option '" + a + "'");
    } else if (picturePath.empty()) {
      picturePath = a;
    } else {
      return Usage(err, "one picture at a time");
    }
  }
  if (picturePath.empty()) return Usage(err, "no picture named");

  std::string file, message;
  if (!ReadPictureFile(picturePath, file, message)) return BadFile(err, picturePath, message);
  Picture picture;
  if (!DecodePicture(file, picture, message)) return BadFile(err, picturePath, message);
  if (pngPath.empty()) {
    Report(out, picturePath, file, picture);
    return kViewOk;
  }
  if (!WritePngFile(AsShown(ReduceTo16Colours(picture)), pngPath, message)) {
    err << "qrx-view: " << message << "\n";
    return kViewBadFile;
  }
  return kViewOk;
}

}  // namespace kv
