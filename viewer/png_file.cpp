/*
 * Compresses an indexed picture in memory with libpng's simplified API, then writes the bytes to a
 * ".part" file and renames it to the target. Encoding ends before any file is opened, so a libpng
 * failure leaves the disk untouched.
 */
#include "viewer/png_file.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kv {

bool WritePngFile(const Picture& picture, const std::string& path, std::string& message) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(picture.palette.size());
  std::vector<png_byte> colourMap;
  for (const Colour& c : picture.palette)
    colourMap.insert(colourMap.end(), {c.red, c.green, c.blue});

  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the bytes needed, in size; the second call fills a
  // buffer of that length. The row stride of 0 means rows packed without gaps.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0,
                                 colourMap.data())) {
    message = std::string("cannot make the PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  std::vector<char> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0,
                                 colourMap.data())) {
    message = std::string("cannot make the PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(size));
    // Closing before the test brings out errors that show only when buffered data is flushed.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      message = "cannot write " + path;
      return false;
    }
  }
  std::error_code error;
  // An older file at path stays whole until this rename replaces it.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    message = "cannot write " + path + ": " + error.message();
    return false;
  }
  return true;
}

}  // namespace kv
