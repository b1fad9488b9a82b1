/*
 * Keeps the tree as a flat map from absolute path to node, while each folder node also holds the
 * names of its children; the two must change together, which Place and Remove see to. Calls first
 * turn a path into a map key: Resolve follows links to the end, ResolveParent stops at the entry
 * itself so that a link can be read, replaced or removed. The host-style calls return 0 or an
 * errno value. One clock and one inode counter serve all nodes and only move forward.
 */
#include "platform/machine/memory_files.h"

#include <algorithm>
#include <cerrno>

namespace kv {
namespace {

// Times start in 2023 and move on by a millisecond with every change, so that a folder changed
// twice never looks unchanged.
constexpr int64_t kStartNs = 1700000000LL * 1000000000LL;
constexpr int64_t kTickNs = 1000000;
constexpr int kMaxLinks = 40;  // as the host's ELOOP limit

// The root is a case of its own: "//a" would be a different map key from "/a".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", so ".." at the root stays there.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Empty parts are dropped: "/a//b/" gives a and b, the same as "/a/b".
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

MemoryFiles::MemoryFiles() {
  Clear();
}

// The clock and the inode counter run on, so nodes made afterwards are not mistaken for those
// before. The recorded changes and the recording switch stay as they are. The root is built by
// hand because Place needs a parent folder.
void MemoryFiles::Clear() {
  nodes_.clear();
  Node root;
  root.kind = HostStat::Kind::kDirectory;
  root.mode = 0755;
  root.inode = nextInode_++;
  Touch(root);
  nodes_["/"] = std::move(root);
}

void MemoryFiles::Changed(const std::string& path) {
  if (recording_) changes_.push_back(path);
}

void MemoryFiles::Touch(Node& node) {
  clock_ += kTickNs;
  node.mtimeNs = node.ctimeNs = kStartNs + clock_;
}

// `folder` must be an existing key of nodes_, or at() throws. The node gets a new inode even when
// it replaces an entry of the same name, so the replacement shows as a different file. The parent
// is touched too, as its list of entries may have changed.
void MemoryFiles::Place(const std::string& folder, const std::string& name, Node node) {
  const std::string path = Join(folder, name);
  auto old = nodes_.find(path);
  if (old != nodes_.end() && old->second.kind == HostStat::Kind::kDirectory) {
    // The closing slash keeps neighbours out: replacing "/a" drops "/a/x" but not "/ab". Without
    // this loop the old entries would stay in the map with no folder naming them.
    const std::string below = path + "/";
    // The map is sorted, so all keys with this prefix stand together from lower_bound on.
    for (auto it = nodes_.lower_bound(below); it != nodes_.end() && it->first.starts_with(below);)
      it = nodes_.erase(it);
  }
  node.inode = nextInode_++;
  Touch(node);
  nodes_[path] = std::move(node);
  Node& parent = nodes_.at(folder);
  parent.children.insert(name);
  Touch(parent);
}

// Walks the path one component at a time, with `current` always a key without links. `pending` is
// a stack with the next component at its back, so a link's target can be put in front of what
// remains. With /l linking to "a/b", the path /l/c leaves c, then holds c, b, a and goes on with
// a. `resolved` is written only on success.
int MemoryFiles::Resolve(const std::string& path, bool followLast, std::string& resolved) {
  if (path.empty() || path[0] != '/') return ENOENT;
  std::vector<std::string> pending = Components(path);
  std::reverse(pending.begin(), pending.end());
  std::string current = "/";
  int links = 0;
  while (!pending.empty()) {
    std::string component = std::move(pending.back());
    pending.pop_back();
    if (component == ".") continue;
    // `current` has its links followed already, so ".." after a link leads to the parent of the
    // link's target, not to the folder holding the link.
    if (component == "..") {
      current = ParentOf(current);
      continue;
    }
    const Node& folder = nodes_.at(current);
    if (folder.kind != HostStat::Kind::kDirectory) return ENOTDIR;
    // A name in `children` promises a node in the map, which the at() below relies on.
    if (!folder.children.count(component)) return ENOENT;
    std::string next = Join(current, component);
    const Node& node = nodes_.at(next);
    if (node.kind == HostStat::Kind::kLink && (!pending.empty() || followLast)) {
      // Forty links are followed and the next one fails; without the count a link to itself would
      // never end.
      if (++links > kMaxLinks) return ELOOP;
      std::vector<std::string> target = Components(node.bytes);
      for (auto it = target.rbegin(); it != target.rend(); ++it) pending.push_back(*it);
      // An absolute target starts again at the root. For a relative one `current` is still the
      // folder that holds the link, which is where the target counts from.
      if (!node.bytes.empty() && node.bytes[0] == '/') current = "/";
      continue;
    }
    if (!pending.empty() && node.kind != HostStat::Kind::kDirectory) return ENOTDIR;
    current = std::move(next);
  }
  resolved = current;
  return 0;
}

// The entry itself is not looked up, so Replace can use this for a name that does not exist yet.
// "/a/b/" gives folder "/a" and name "b"; "/" has no name and gives EINVAL.
int MemoryFiles::ResolveParent(const std::string& path, std::string& folder, std::string& name) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos) return ENOENT;
  name = trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return EINVAL;
  if (int error = Resolve(slash == 0 ? "/" : trimmed.substr(0, slash), true, folder)) return error;
  // Resolve also succeeds on a path that ends at a file, so the kind must be checked here.
  if (nodes_.at(folder).kind != HostStat::Kind::kDirectory) return ENOTDIR;
  return 0;
}

// All nodes report the same device, so the inode alone tells them apart. Only the owner's write
// bit decides `writable`, and for a link the size is the length of its target.
HostStat MemoryFiles::StatOf(const Node& node) const {
  HostStat stat;
  stat.kind = node.kind;
  stat.mode = node.mode;
  stat.size = node.kind == HostStat::Kind::kDirectory ? 4096 : node.bytes.size();
  stat.mtimeNs = node.mtimeNs;
  stat.mtimeSeconds = node.mtimeNs / 1000000000;
  stat.ctimeNs = node.ctimeNs;
  stat.inode = node.inode;
  stat.device = 1;
  stat.writable = (node.mode & 0200) != 0;
  return stat;
}

// Folders already there keep their contents; a file or link in the way is replaced by an empty
// folder, and links are not followed.
void MemoryFiles::MakeFolder(const std::string& path) {
  std::string current = "/";
  for (const auto& component : Components(path)) {
    std::string next = Join(current, component);
    auto it = nodes_.find(next);
    if (it == nodes_.end() || it->second.kind != HostStat::Kind::kDirectory) {
      Node folder;
      folder.kind = HostStat::Kind::kDirectory;
      folder.mode = 0755;
      Place(current, component, std::move(folder));
    }
    current = next;
  }
}

// The path must be absolute, without doubled slashes, "." or "..", because its parent part is used
// as a map key unchanged. Set-up calls like this one are not recorded as changes.
void MemoryFiles::PutFile(const std::string& path, std::string_view bytes) {
  MakeFolder(ParentOf(path));
  Node file;
  file.bytes = std::string(bytes);
  Place(ParentOf(path), path.substr(path.find_last_of('/') + 1), std::move(file));
}

void MemoryFiles::PutLink(const std::string& path, const std::string& target) {
  MakeFolder(ParentOf(path));
  Node link;
  link.kind = HostStat::Kind::kLink;
  link.bytes = target;
  link.mode = 0777;
  Place(ParentOf(path), path.substr(path.find_last_of('/') + 1), std::move(link));
}

// A path that leads nowhere is ignored, and the times stay as they were.
void MemoryFiles::SetMode(const std::string& path, unsigned mode) {
  std::string resolved;
  if (Resolve(path, true, resolved) == 0) nodes_.at(resolved).mode = mode;
}

bool MemoryFiles::Exists(const std::string& path) {
  std::string resolved;
  return Resolve(path, true, resolved) == 0;
}

// Does not look at the permission bits, so a file that Read refuses with EACCES can still be
// inspected.
std::string MemoryFiles::Contents(const std::string& path) {
  std::string resolved;
  if (Resolve(path, true, resolved) != 0) return {};
  const Node& node = nodes_.at(resolved);
  return node.kind == HostStat::Kind::kRegular ? node.bytes : std::string();
}

int MemoryFiles::Stat(const std::string& path, HostStat& stat) {
  std::string resolved;
  if (int error = Resolve(path, true, resolved)) return error;
  stat = StatOf(nodes_.at(resolved));
  return 0;
}

int MemoryFiles::LinkStat(const std::string& path, HostStat& stat) {
  std::string folder, name;
  if (int error = ResolveParent(path, folder, name)) return error;
  if (!nodes_.at(folder).children.count(name)) return ENOENT;
  stat = StatOf(nodes_.at(Join(folder, name)));
  return 0;
}

// Names come in byte order, from the sorted set.
int MemoryFiles::List(const std::string& folderPath, std::vector<HostFolderEntry>& entries, bool) {
  entries.clear();
  std::string folder;
  if (int error = Resolve(folderPath, true, folder)) return error;
  const Node& node = nodes_.at(folder);
  if (node.kind != HostStat::Kind::kDirectory) return ENOTDIR;
  for (const auto& name : node.children) {
    if (IsTemporaryName(name)) continue;
    HostStat stat;
    // A link that leads nowhere or in a circle is left out; any other link is listed under its own
    // name with the stat of its target.
    if (Stat(Join(folder, name), stat) != 0) continue;
    entries.push_back(HostFolderEntry{name, stat, true});
  }
  return 0;
}

int MemoryFiles::Read(const std::string& path, std::size_t maxBytes, std::size_t,
                      std::string& bytes) {
  bytes.clear();
  std::string resolved;
  if (int error = Resolve(path, true, resolved)) return error;
  const Node& node = nodes_.at(resolved);
  if (node.kind == HostStat::Kind::kDirectory) return EISDIR;
  if ((node.mode & 0444) == 0) return EACCES;
  // A longer file is cut to maxBytes and the call still returns 0.
  bytes = node.bytes.substr(0, maxBytes);
  return 0;
}

// A link at the target is itself replaced and what it points to stays unchanged. A negative mode
// leaves the default 0644; the mode of the replaced file is not carried over.
int MemoryFiles::Replace(const std::string& target, std::string_view bytes, int mode) {
  std::string folder, name;
  if (int error = ResolveParent(target, folder, name)) return error;
  const std::string path = Join(folder, name);
  if (auto it = nodes_.find(path);
      it != nodes_.end() && it->second.kind == HostStat::Kind::kDirectory)
    return EISDIR;
  // The folder's write bit counts, not the file's, so a read-only file in a writable folder can be
  // replaced.
  if ((nodes_.at(folder).mode & 0200) == 0) return EACCES;
  Node file;
  file.bytes = std::string(bytes);
  if (mode >= 0) file.mode = static_cast<unsigned>(mode);
  Place(folder, name, std::move(file));
  Changed(path);
  return 0;
}

int MemoryFiles::CopyFile(const std::string& from, const std::string& target,
                          CopyProgress* progress) {
  HostStat source;
  if (int error = Stat(from, source)) return error;
  if (source.kind != HostStat::Kind::kRegular) return EISDIR;
  std::string bytes;
  if (int error = Read(from, SIZE_MAX, source.size, bytes)) return error;
  if (int error = Replace(target, bytes, static_cast<int>(source.mode))) return error;
  if (progress) progress->Copied(bytes.size(), bytes.size());
  // Must come last, since Replace stamps the new node with the current clock. With recording on,
  // the target therefore appears twice in the changes.
  return SetModificationTime(target, source.mtimeNs);
}

int MemoryFiles::Remove(const std::string& path) {
  std::string folder, name;
  if (int error = ResolveParent(path, folder, name)) return error;
  Node& parent = nodes_.at(folder);
  if (!parent.children.count(name)) return ENOENT;
  if ((parent.mode & 0200) == 0) return EACCES;
  const std::string full = Join(folder, name);
  if (nodes_.at(full).kind == HostStat::Kind::kDirectory) return EISDIR;
  // The map entry and the name in the parent go together; a name left behind would make Resolve
  // throw at its at().
  nodes_.erase(full);
  parent.children.erase(name);
  Touch(parent);
  Changed(full);
  return 0;
}

int MemoryFiles::RealPath(const std::string& path, std::string& real) {
  return Resolve(path, true, real);
}

int MemoryFiles::ReadLink(const std::string& path, std::string& target) {
  std::string folder, name;
  if (int error = ResolveParent(path, folder, name)) return error;
  if (!nodes_.at(folder).children.count(name)) return ENOENT;
  const Node& node = nodes_.at(Join(folder, name));
  if (node.kind != HostStat::Kind::kLink) return EINVAL;
  target = node.bytes;
  return 0;
}

// Sets the time of a link itself, not of its target; ctime and the clock do not move.
int MemoryFiles::SetModificationTime(const std::string& path, int64_t mtimeNs) {
  std::string folder, name;
  if (int error = ResolveParent(path, folder, name)) return error;
  if (!nodes_.at(folder).children.count(name)) return ENOENT;
  const std::string full = Join(folder, name);
  nodes_.at(full).mtimeNs = mtimeNs;
  Changed(full);
  return 0;
}

}  // namespace kv
