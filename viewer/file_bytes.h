// Reading numbers out of a file held in memory, never past its end.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

// The number of bytes from offset on, or 0 when offset lies beyond the end.
inline uint64_t BytesFrom(std::string_view file, uint64_t offset) {
  return offset < file.size() ? file.size() - offset : 0;
}

inline uint8_t ByteAt(std::string_view file, uint64_t offset) {
  return static_cast<uint8_t>(file[offset]);
}

// Callers check that the bytes exist.
inline uint32_t LittleEndianAt(std::string_view file, uint64_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | ByteAt(file, offset + i);
  return value;
}

inline uint32_t BigEndianAt(std::string_view file, uint64_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | ByteAt(file, offset + i);
  return value;
}

}  // namespace kv
