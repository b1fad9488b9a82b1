#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/host/write_all.h"

namespace kv {
namespace {

constexpr std::string_view kTemporaryPrefix = ".kotavine-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kMaxHostName = 255;
// A planted entry in the temporary's place (a link, a pipe, a folder) is removed and the open
// tried again, this many times.
constexpr int kOpenAttempts = 4;
// A copy goes in pieces of this size, between which its progress is told; the buffer of a copy
// between file systems that cannot copy in the kernel is this small.
constexpr std::size_t kCopyPiece = 8u << 20;
constexpr std::size_t kCopyBuffer = 1u << 20;
// Names a pipe from which a copy reads one byte after its first piece, so that a test can look
// at a copy in the middle (its progress line, its temporary file) without racing it.
constexpr const char* kCopyPauseVariable = "QRX_TEST_COPY_PAUSE";

int64_t Ns(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool IsWritable(const struct stat& st) {
  // Asked once: a look at every entry of a folder would cost two more host calls each.
  static const uid_t uid = geteuid();
  static const gid_t gid = getegid();
  if (uid == 0) return true;
  if (st.st_uid == uid) return st.st_mode & S_IWUSR;
  if (st.st_gid == gid) return st.st_mode & S_IWGRP;
  return st.st_mode & S_IWOTH;
}

HostStat FromStat(const struct stat& st) {
  HostStat out;
  if (S_ISREG(st.st_mode)) {
    out.kind = HostStat::Kind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    out.kind = HostStat::Kind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    out.kind = HostStat::Kind::kLink;
  }
  out.mode = st.st_mode & 07777;
  out.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  out.mtimeSeconds = st.st_mtim.tv_sec;
  out.mtimeNs = Ns(st.st_mtim);
  out.ctimeNs = Ns(st.st_ctim);
  out.inode = st.st_ino;
  out.device = st.st_dev;
  out.links = static_cast<unsigned>(st.st_nlink);
  out.writable = IsWritable(st);
  return out;
}

// The temporary name of a file: one per target, so that the next write of the file takes over
// what an interrupted one left. A name too long to carry along is replaced by its hash.
std::string TemporaryPath(const std::string& target) {
  std::size_t slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (kTemporaryPrefix.size() + name.size() + kTemporarySuffix.size() > kMaxHostName) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    name.clear();
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
  }
  return dir + std::string(kTemporaryPrefix) + name + std::string(kTemporarySuffix);
}

// Opens the temporary file of a target for writing, locked against another process writing the
// same target, and empty. Whatever an earlier write left there is taken over; an entry that is
// not a plain file of ours is removed first, so that nothing is written through it.
int OpenTemporary(const std::string& temp, int& fd) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      int error = errno;
      if (error != ELOOP && error != ENXIO && error != EISDIR && error != EWOULDBLOCK) return error;
      unlink(temp.c_str());
      continue;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
      close(fd);
      unlink(temp.c_str());
      continue;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The writer we waited for has renamed this file into its place meanwhile.
    struct stat named {};
    if (lstat(temp.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
        named.st_dev != opened.st_dev) {
      close(fd);
      continue;
    }
    if (ftruncate(fd, 0) != 0) {
      int error = errno;
      close(fd);
      return error;
    }
    return 0;
  }
  return ELOOP;
}

int WriteTemporary(int fd, std::string_view bytes, int mode) {
  if (int error = WriteAll(fd, bytes)) return error;
  if (mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) return errno;
  if (fsync(fd) != 0) return errno;
  return 0;
}

// A temporary file whose writer is gone (its lock is free) is removed; one being written, or one
// that is not a plain file of ours, is left alone.
void RemoveAbandoned(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
      opened.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // While we hold the lock no writer renames it; a writer that opened it meanwhile finds the
    // name gone once it has the lock, and starts again.
    struct stat named {};
    if (fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev)
      unlinkat(dirFd, name, 0);
  }
  close(fd);
}

void PauseForTest() {
  const char* pipe = std::getenv(kCopyPauseVariable);
  if (!pipe || !*pipe) return;
  int fd = open(pipe, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte = 0;
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  close(fd);
}

// The bytes of `in` appended to `out`: in the kernel where it can, else through a small buffer.
int StreamCopy(int in, int out, uint64_t total, CopyProgress* progress) {
  uint64_t done = 0;
  bool inKernel = true;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    ssize_t n = 0;
    if (inKernel) {
      n = copy_file_range(in, nullptr, out, nullptr, kCopyPiece, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF)) {
        // Both offsets moved with what was copied: the buffer goes on from there.
        inKernel = false;
        continue;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(kCopyBuffer);
      n = read(in, buffer.get(), kCopyBuffer);
      if (n > 0)
        if (int error = WriteAll(out, std::string_view(buffer.get(), static_cast<std::size_t>(n))))
          return error;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    const bool first = done == 0;
    done += static_cast<uint64_t>(n);
    if (progress) progress->Copied(done, std::max(total, done));
    if (first) PauseForTest();
  }
}

// The source's mode and times on the copy, which is then on the disk.
int FinishCopy(int out, const struct stat& source) {
  if (fchmod(out, source.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (futimens(out, times) != 0) return errno;
  if (fsync(out) != 0) return errno;
  return 0;
}

class RealFiles : public HostFiles {
 public:
  ~RealFiles() override {
    if (folder_.fd >= 0) close(folder_.fd);
  }

  int Stat(const std::string& path, HostStat& out) override {
    struct stat st {};
    auto [dirFd, name] = At(path);
    if (fstatat(dirFd, name, &st, 0) != 0) return errno;
    out = FromStat(st);
    return 0;
  }

  int LinkStat(const std::string& path, HostStat& out) override {
    struct stat st {};
    auto [dirFd, name] = At(path);
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out = FromStat(st);
    return 0;
  }

  int List(const std::string& folder, std::vector<HostFolderEntry>& entries,
           bool kindsOnly) override {
    entries.clear();
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return errno;
    int dirFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = dirFd < 0 ? nullptr : fdopendir(dirFd);
    if (!dir) {
      int error = errno;
      if (dirFd >= 0) close(dirFd);
      close(folderFd);
      return error;
    }
    KeepOpen(folder, folderFd);
    while (struct dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (IsTemporaryName(e->d_name)) {
        RemoveAbandoned(dirFd, e->d_name);
        continue;
      }
      if (kindsOnly && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
        HostFolderEntry entry{e->d_name, HostStat{}, false};
        entry.stat.kind =
            e->d_type == DT_DIR ? HostStat::Kind::kDirectory : HostStat::Kind::kRegular;
        entries.push_back(std::move(entry));
        continue;
      }
      struct stat es {};
      if (fstatat(dirFd, e->d_name, &es, 0) != 0) continue;
      entries.push_back(HostFolderEntry{e->d_name, FromStat(es), true});
    }
    closedir(dir);
    return 0;
  }

  int Read(const std::string& path, std::size_t maxBytes, std::size_t sizeHint,
           std::string& bytes) override {
    bytes.clear();
    auto [dirFd, name] = At(path);
    int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    bytes.resize(std::min(maxBytes, sizeHint));
    std::size_t got = 0;
    int error = 0;
    while (got < maxBytes) {
      if (got == bytes.size())
        bytes.resize(std::min(maxBytes, std::max<std::size_t>(4096, got * 2)));
      ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    return error;
  }

  int Replace(const std::string& target, std::string_view bytes, int mode) override {
    const std::string temp = TemporaryPath(target);
    int fd = -1;
    if (int error = OpenTemporary(temp, fd)) return error;
    int error = WriteTemporary(fd, bytes, mode);
    // Renamed while the lock is held, so that a writer waiting for it finds the name gone.
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
  }

  int CopyFile(const std::string& from, const std::string& target,
               CopyProgress* progress) override {
    int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat source {};
    int error = fstat(in, &source) != 0 ? errno : S_ISREG(source.st_mode) ? 0 : EISDIR;
    const std::string temp = TemporaryPath(target);
    int out = -1;
    if (error == 0 && (error = OpenTemporary(temp, out)) == 0) {
      error = StreamCopy(in, out, static_cast<uint64_t>(source.st_size), progress);
      if (error == 0) error = FinishCopy(out, source);
      // Renamed while the lock is held, as Replace does.
      if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
      if (error != 0) unlink(temp.c_str());
      if (close(out) != 0 && error == 0) error = errno;
    }
    close(in);
    return error;
  }

  int Remove(const std::string& path) override { return unlink(path.c_str()) == 0 ? 0 : errno; }

  int RealPath(const std::string& path, std::string& real) override {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return errno;
    real = buffer;
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
  }

  int SetModificationTime(const std::string& path, int64_t mtimeNs) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtimeNs / 1000000000);
    times[1].tv_nsec = static_cast<long>(mtimeNs % 1000000000);
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
  }

 private:
  // The folder listed last stays open, and the entries in it are looked at and read relative to
  // it: a scan's look at each file and its read cost a lookup of one name, not a walk of the
  // whole path. The names are those of the folder that was listed; a new listing, which the
  // DOS services make when the folder's path leads elsewhere, opens the folder again.
  struct OpenFolder {
    std::string path;
    int fd = -1;
  };

  void KeepOpen(const std::string& folder, int fd) {
    if (folder_.fd >= 0) close(folder_.fd);
    folder_.path = folder;
    folder_.fd = fd;
  }

  // The open folder and the name in it of a path of one of its entries; else AT_FDCWD and the
  // path as it is.
  std::pair<int, const char*> At(const std::string& path) const {
    const std::string& dir = folder_.path;
    if (folder_.fd < 0 || dir.empty() || path.compare(0, dir.size(), dir) != 0)
      return {AT_FDCWD, path.c_str()};
    std::size_t start = dir.size();
    if (dir.back() != '/') {
      if (path.size() <= start || path[start] != '/') return {AT_FDCWD, path.c_str()};
      ++start;
    }
    std::string_view name = std::string_view(path).substr(start);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
      return {AT_FDCWD, path.c_str()};
    return {folder_.fd, path.c_str() + start};
  }

  OpenFolder folder_;
};

}  // namespace

bool IsTemporaryName(std::string_view name) {
  return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
         name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix &&
         name.substr(name.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}

HostFiles& RealHostFiles() {
  static RealFiles files;
  return files;
}

namespace {
void NoteFileSizeSignal(int) {}
}  // namespace

void KeepWritesPastTheSizeLimitFailing() {
  struct sigaction action {};
  action.sa_handler = NoteFileSizeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

int CreateHostFile(const std::string& path, std::string_view bytes) {
  const std::string temp = TemporaryPath(path);
  int fd = -1;
  if (int error = OpenTemporary(temp, fd)) return error;
  int error = WriteTemporary(fd, bytes, -1);
  if (error == 0 && link(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    // A file system without hard links: a rename, unless the name has been taken meanwhile.
    struct stat st {};
    if ((error == EPERM || error == ENOTSUP) && lstat(path.c_str(), &st) != 0 && errno == ENOENT)
      error = rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  unlink(temp.c_str());
  close(fd);
  return error;
}

}  // namespace kv
