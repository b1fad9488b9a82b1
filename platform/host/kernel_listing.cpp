/*
 * Counts a folder's entries by walking the variable-length records that getdents64 packs into a
 * buffer, refilling it until the kernel returns zero or an error.
 */
#include "platform/host/kernel_listing.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kv {

std::size_t CountEntriesByKernel(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  alignas(8) char buffer[32768];
  std::size_t count = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // d_ino (8), d_off (8), d_reclen (2), d_type (1), then the name.
      std::uint16_t length;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      ++count;
      // Names differ in length, so only the record's own length leads to the next one.
      at += length;
    }
  }
  close(fd);
  return count;
}

}  // namespace kv
