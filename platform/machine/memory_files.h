// A host file system held in memory: folders, files and links under absolute paths, with the
// host's rules for links, so that the DOS services over it behave as over real folders. Every
// change is recorded, so that a test can see where a program wrote.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"

namespace kv {

class MemoryFiles : public HostFiles {
 public:
  MemoryFiles();

  // Set-up: a folder (and its parents), a file, a link; each replaces what stood there.
  void MakeFolder(const std::string& path);
  void PutFile(const std::string& path, std::string_view bytes);
  void PutLink(const std::string& path, const std::string& target);
  // The permission bits of an entry: a file without a read bit cannot be read, a folder without
  // a write bit takes no new entry, as for a user who is not the superuser.
  void SetMode(const std::string& path, unsigned mode);
  // Drops everything but the root.
  void Clear();

  bool Exists(const std::string& path);
  // The bytes of a file (links followed); empty when there is none.
  std::string Contents(const std::string& path);
  // With RecordChanges on: the paths (links not followed) of every entry that Replace, Remove or
  // SetModificationTime changed since the last ClearChanges.
  void RecordChanges(bool on) { recording_ = on; }
  const std::vector<std::string>& changes() const { return changes_; }
  void ClearChanges() { changes_.clear(); }

  int Stat(const std::string& path, HostStat& stat) override;
  int LinkStat(const std::string& path, HostStat& stat) override;
  // Every entry is looked at: it costs nothing here.
  int List(const std::string& folder, std::vector<HostFolderEntry>& entries,
           bool kindsOnly = false) override;
  int Read(const std::string& path, std::size_t maxBytes, std::size_t sizeHint,
           std::string& bytes) override;
  int Replace(const std::string& target, std::string_view bytes, int mode) override;
  int CopyFile(const std::string& from, const std::string& target, CopyProgress* progress) override;
  int Remove(const std::string& path) override;
  int RealPath(const std::string& path, std::string& real) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int SetModificationTime(const std::string& path, int64_t mtimeNs) override;

 private:
  struct Node {
    HostStat::Kind kind = HostStat::Kind::kRegular;
    std::string bytes;  // a file's contents, a link's target
    std::set<std::string> children;
    unsigned mode = 0644;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t inode = 0;
  };

  // The absolute path without "." and ".." that `path` names, links followed on the way and,
  // with followLast, at its end; 0 or an errno value.
  int Resolve(const std::string& path, bool followLast, std::string& resolved);
  // The folder that holds the entry `path` names and its name in it.
  int ResolveParent(const std::string& path, std::string& folder, std::string& name);
  HostStat StatOf(const Node& node) const;
  void Touch(Node& node);
  // Puts a node into its folder (which must exist), replacing the entry of that name.
  void Place(const std::string& folder, const std::string& name, Node node);

  std::map<std::string, Node> nodes_;
  void Changed(const std::string& path);

  std::vector<std::string> changes_;
  bool recording_ = false;
  int64_t clock_ = 0;
  uint64_t nextInode_ = 1;
};

}  // namespace kv
