/*
 * Reads, replaces and removes whole files of a directory with POSIX calls, and packs numbers into
 * bytes with the lowest byte first. Failures come back with a message; a missing file has its own
 * result on reading and counts as success on removing.
 */
#include "platform/machine/machine_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/write_all.h"

namespace kv {
namespace {

std::string PathOf(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

// Reads errno, so it must run before a close or unlink can change it.
std::string Reason(const std::string& what, const std::string& path) {
  return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

MachineFileRead ReadMachineFile(const std::string& machineDir, std::string_view name,
                                std::string& bytes, std::string& message, std::size_t maxBytes) {
  bytes.clear();
  const std::string path = PathOf(machineDir, name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return MachineFileRead::kMissing;
    message = Reason("read", path);
    return MachineFileRead::kFailed;
  }
  struct stat st {};
  // Tested on the open descriptor, and before bytes grows to the file's size.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > maxBytes) {
    message = path + " is not a machine file";
    close(fd);
    return MachineFileRead::kFailed;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      message = Reason("read", path);
      close(fd);
      return MachineFileRead::kFailed;
    }
    // A file that shrank meanwhile ends early and still counts as read, so callers must check the
    // length they need, as GraphicsMemory does for its pages.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return MachineFileRead::kRead;
}

bool WriteMachineFile(const std::string& machineDir, std::string_view name, std::string_view bytes,
                      std::string& message) {
  const std::string target = PathOf(machineDir, name);
  // In the same directory as the target, because rename cannot replace a file across file systems.
  const std::string temp = PathOf(machineDir, "." + std::string(name) + ".new");
  // No fsync: the machine lives only as long as its Launcher, and a rename is enough to keep a
  // program that dies halfway from leaving half a file behind.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    message = Reason("write", temp);
    return false;
  }
  bool ok = true;
  if (int error = WriteAll(fd, bytes)) {
    // WriteAll hands back the error number, and Reason looks for it in errno.
    errno = error;
    message = Reason("write", temp);
    ok = false;
  }
  // close can be the first to report a failed write, so it comes before the rename; the message of
  // an earlier failure is kept.
  if (close(fd) != 0 && ok) {
    message = Reason("write", temp);
    ok = false;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    message = Reason("replace", target);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool RemoveMachineFile(const std::string& machineDir, std::string_view name, std::string& message) {
  const std::string path = PathOf(machineDir, name);
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  message = Reason("remove", path);
  return false;
}

void PutWord(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low word goes first: 12345678h becomes the bytes 78h 56h 34h 12h.
void PutLong(std::string& out, unsigned long value) {
  PutWord(out, static_cast<unsigned>(value & 0xFFFF));
  PutWord(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

// Needs at + 1 to lie inside bytes, which is not checked here. The casts to unsigned char keep a
// byte such as FFh from turning into a negative number.
unsigned GetWord(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

unsigned long GetLong(std::string_view bytes, std::size_t at) {
  return GetWord(bytes, at) | (static_cast<unsigned long>(GetWord(bytes, at + 2)) << 16);
}

}  // namespace kv
