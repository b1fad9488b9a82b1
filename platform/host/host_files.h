// The host file system as the DOS services use it: looking at entries, listing folders, reading
// files whole and replacing them atomically, removing them. The host's own (RealHostFiles) and one
// held in memory (platform/machine/memory_files.h), so that the DOS services can be run over a tree
// that costs no system call, as the fuzz targets do.
//
// Every call returns 0 or the errno value of the host's failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct HostStat {
  enum class Kind { kOther, kRegular, kDirectory, kLink };
  Kind kind = Kind::kOther;
  unsigned mode = 0;  // the permission bits
  uint64_t size = 0;
  int64_t mtimeSeconds = 0;
  int64_t mtimeNs = 0;  // the whole time, in nanoseconds
  int64_t ctimeNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  unsigned links = 1;
  bool writable = true;  // by us
};

struct HostFolderEntry {
  std::string name;
  HostStat stat;       // of what the entry leads to
  bool stated = true;  // false: only stat.kind is known (List with kindsOnly)
};

// A name that the temporary files of Replace, CopyFile and CreateHostFile take: every listing
// leaves it out, so that a write cut short by a kill shows nowhere and is taken over by the next
// write. Its writer holds a lock on it; a listing removes one whose lock is free, since its
// writer is gone.
bool IsTemporaryName(std::string_view name);

// Told how far a copy has come, after each piece of it.
class CopyProgress {
 public:
  virtual ~CopyProgress() = default;
  virtual void Copied(uint64_t done, uint64_t total) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // What the path leads to, links followed.
  virtual int Stat(const std::string& path, HostStat& stat) = 0;
  // The entry itself: a link is reported as kLink.
  virtual int LinkStat(const std::string& path, HostStat& stat) = 0;
  // Every entry of a folder but "." and "..", with what each leads to; an entry that cannot be
  // looked at (a dangling link) and a temporary file of ours are left out. With kindsOnly, a
  // plain file or folder whose kind the folder itself tells is not looked at further, so that a
  // large folder costs one call, not one for each entry.
  virtual int List(const std::string& folder, std::vector<HostFolderEntry>& entries,
                   bool kindsOnly = false) = 0;
  // At most maxBytes of a file, reading on until its end; sizeHint: the size it is thought to
  // have, so that a file of that size costs one read.
  virtual int Read(const std::string& path, std::size_t maxBytes, std::size_t sizeHint,
                   std::string& bytes) = 0;
  // Puts a new file with these bytes in the place of `target` (whatever entry is there, a link
  // included, is replaced; nothing it points at is touched). mode < 0: the mode of a new file.
  // A failure leaves the old entry as it was and nothing of the new one.
  virtual int Replace(const std::string& target, std::string_view bytes, int mode) = 0;
  // Puts a copy of the file `from` (links followed) in the place of `target` as Replace does,
  // in pieces, never the whole file in memory, with the mode and times of the source.
  // progress may be null.
  virtual int CopyFile(const std::string& from, const std::string& target,
                       CopyProgress* progress) = 0;
  virtual int Remove(const std::string& path) = 0;
  // The absolute path without links, "." or "..".
  virtual int RealPath(const std::string& path, std::string& real) = 0;
  // What a link holds.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  virtual int SetModificationTime(const std::string& path, int64_t mtimeNs) = 0;
};

// The host's own file system.
HostFiles& RealHostFiles();

// A write past the size limit of the process (ulimit -f) fails with EFBIG instead of ending the
// process, so that the failed copy is reported and its temporary file removed. A handler, not
// SIG_IGN: a program started from us gets the default action back at its exec.
void KeepWritesPastTheSizeLimitFailing();

// Creates a file that must not replace one that is there (EEXIST then); on failure nothing of it
// is left behind.
int CreateHostFile(const std::string& path, std::string_view bytes);

}  // namespace kv
