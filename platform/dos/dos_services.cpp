#include "platform/dos/dos_services.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/host/host_files.h"
#include "platform/host/sjis_bytes.h"

extern char** environ;

namespace kv {
namespace {

// A listing checked this recently is taken as it is: one command that tests many names of a
// folder (a scan with its titles and companions) then costs no host call per name. A change made
// behind our back within this time looks to us as if it came just after it.
constexpr int64_t kTrustMs = 50;
// The size and time of an entry older than this are looked at again before they are reported,
// so that files rewritten in place (the folder unchanged) do not go stale for long.
constexpr int64_t kEntryMaxAgeMs = 1000;
constexpr std::size_t kMaxListings = 64;
// Reads of at most this many bytes stop at the size the listing knows; longer reads (whole
// state files) go on to the end of the file whatever the listing says.
constexpr std::size_t kSizedReadLimit = 64 * 1024;
// Links followed one by one to a file that does not exist yet, at most.
constexpr int kMaxLinkHops = 8;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int ErrnoToDos(int e, int notFound = kErrFileNotFound) {
  switch (e) {
    case ENOENT:
      return notFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case ENAMETOOLONG:
      return kErrBadFileName;
    case EISDIR:
      return kErrPathAccess;
    case ENOMEM:
      return kErrOutOfMemory;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
      return kErrNotReady;
    default:
      return kErrDeviceIo;
  }
}

void LocalDosStamp(int64_t seconds, uint16_t& dosTime, uint16_t& dosDate);

void DosStamp(int64_t seconds, uint16_t& dosTime, uint16_t& dosDate) {
  // The files of a folder were often written in the same second: the local time of the last
  // stamp is taken again.
  thread_local int64_t lastSeconds = INT64_MIN;
  thread_local uint16_t lastTime = 0, lastDate = 0;
  if (seconds == lastSeconds) {
    dosTime = lastTime;
    dosDate = lastDate;
    return;
  }
  LocalDosStamp(seconds, dosTime, dosDate);
  lastSeconds = seconds;
  lastTime = dosTime;
  lastDate = dosDate;
}

void LocalDosStamp(int64_t seconds, uint16_t& dosTime, uint16_t& dosDate) {
  struct tm t {};
  const time_t when = static_cast<time_t>(seconds);
  if (!localtime_r(&when, &t) || t.tm_year < 80) {
    dosTime = 0;
    dosDate = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (t.tm_year > 207) {
    dosTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  dosTime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  dosDate = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

void FillEntry(HostEntry& entry, const HostStat& es) {
  entry.directory = es.kind == HostStat::Kind::kDirectory;
  entry.regular = es.kind == HostStat::Kind::kRegular;
  entry.writable = es.writable;
  entry.size = entry.regular ? static_cast<uint32_t>(std::min<uint64_t>(es.size, UINT32_MAX)) : 0;
  DosStamp(es.mtimeSeconds, entry.dosTime, entry.dosDate);
}

bool IsHiddenName(std::string_view hostName) {
  return !hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..";
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!dir.empty() && dir.back() != '/') path += '/';
  path += name;
  return path;
}

// The order of names by their bytes. The first 16 bytes of each, as two numbers that compare as
// the bytes do, settle most comparisons without a look at the names themselves, which lie apart
// in memory: a folder of thousands of entries is sorted in a fraction of the time.
std::vector<uint32_t> ByteOrder(const std::vector<HostFolderEntry>& found) {
  struct Key {
    uint64_t high, low;
    uint32_t index;
  };
  auto bigEndian = [](const std::string& name, std::size_t from) {
    uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i)
      value = value << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return value;
  };
  std::vector<Key> keys(found.size());
  for (uint32_t i = 0; i < keys.size(); ++i)
    keys[i] = Key{bigEndian(found[i].name, 0), bigEndian(found[i].name, 8), i};
  // A name holds no NUL byte, so a shorter name's padding sorts it first, as its end does.
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return found[a.index].name < found[b.index].name;
  });
  std::vector<uint32_t> order(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) order[k] = keys[k].index;
  return order;
}

// A component as DOS reads it: the blanks that pad the base name and the extension do not count.
std::string NormaliseComponent(std::string_view component) {
  std::size_t dot = FindSjis(component, '.');
  if (dot == std::string_view::npos || dot == 0) return TrimRight(component);
  std::string base = TrimRight(component.substr(0, dot));
  std::string ext = TrimRight(component.substr(dot + 1));
  return ext.empty() ? base : base + "." + ext;
}

struct ParsedPath {
  int drive = -1;         // -1: relative to the working directory
  bool fromRoot = false;  // the components start at the drive root
  std::vector<std::string> components;
};

ParsedPath ParseDosPath(std::string_view path, int defaultDrive) {
  ParsedPath parsed;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    parsed.drive = std::toupper(static_cast<unsigned char>(rest[0])) - 'A';
    rest = rest.substr(2);
  } else if (!rest.empty() && rest[0] == '\\') {
    parsed.drive = defaultDrive;
  }
  if (!rest.empty() && rest[0] == '\\') {
    parsed.fromRoot = true;
    rest = rest.substr(1);
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = FindSjis(rest, '\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string part = NormaliseComponent(rest.substr(start, end - start));
    if (!part.empty() && part != ".") parsed.components.push_back(part);
    start = end + 1;
  }
  return parsed;
}

std::vector<std::string> SplitDir(std::string_view dir) {
  return ParseDosPath(dir, 0).components;
}

// The 11-byte FCB form of a name or pattern: base in 8, extension in 3, "*" filling with "?".
std::string FcbForm(std::string_view name) {
  std::string fcb(11, ' ');
  std::size_t dot = FindSjis(name, '.');
  std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      if (i >= part.size()) break;
      if (part[i] == '*') {
        for (std::size_t k = i; k < width; ++k) fcb[at + k] = '?';
        break;
      }
      fcb[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return fcb;
}

bool FcbMatches(const std::string& pattern, const std::string& name) {
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

}  // namespace

bool DosServices::IsConfigurationFile(std::string_view dosName) const {
  for (std::string_view name : configurationFiles_) {
    if (name.size() != dosName.size()) continue;
    std::size_t i = 0;
    while (i < name.size() &&
           (name[i] == '#' ? dosName[i] >= '0' && dosName[i] <= '9' : name[i] == dosName[i]))
      ++i;
    if (i == name.size()) return true;
  }
  return false;
}

struct DosServices::Resolved {
  int drive = -1;
  std::string hostDir;             // the folder that holds the entry
  std::string name;                // the last component (empty for a directory path)
  long index = -1;                 // its entry in the folder's listing, -1 when there is none
  std::string hostPath;            // of the entry, or of a new file with that name
  HostListing* listing = nullptr;  // of hostDir, when a name was looked up in it
};

// The entries of an enumeration: "." and ".." of their own, then entries of the folder's
// listing by index. The listing is shared, so that a change of the folder (a write of ours)
// during the enumeration leaves the entries it reports as they were when it began.
struct DosServices::Search {
  std::vector<HostEntry> dots;
  std::shared_ptr<HostListing> listing;
  std::vector<uint32_t> matches;
  // With a choice of extensions: where each entry reported (dots, then matches) stands among
  // those the search would report without it, from 1.
  std::vector<uint32_t> positions;
  std::size_t next = 0;
  std::size_t position = 0;  // of the entry reported last
  std::size_t size() const { return dots.size() + matches.size(); }

  // Emptied, its room kept: a find of one name costs no allocation then.
  void Clear() {
    dots.clear();
    listing.reset();
    matches.clear();
    positions.clear();
    next = 0;
    position = 0;
  }
  // The entries of the listing that a search with wildcards reports, after the dots.
  void Choose(HostListing& listing, const std::string& fcbPattern, uint16_t attributes,
              const std::vector<std::string>* extensions);
};

namespace {

// Whether a search for these attributes reports the entry.
bool Wanted(const HostEntry& e, uint16_t attributes) {
  uint8_t attr = (e.directory ? kAttrDirectory : 0) | (e.hostName[0] == '.' ? kAttrHidden : 0);
  return (attr & ~attributes & (kAttrDirectory | kAttrHidden | kAttrSystem)) == 0;
}

// "." and ".." of a subfolder's enumeration, dated as the folder.
std::vector<HostEntry> DotEntries(HostFiles& files, const std::string& hostDir) {
  HostStat st;
  HostEntry dot;
  dot.directory = true;
  if (files.Stat(hostDir, st) == 0) DosStamp(st.mtimeSeconds, dot.dosTime, dot.dosDate);
  dot.statAtMs = NowMs();
  dot.hostName = dot.dosName = ".";
  std::vector<HostEntry> dots = {dot};
  dot.hostName = dot.dosName = "..";
  dots.push_back(dot);
  return dots;
}

// The part of the search area that find first fills before the entry: drive, pattern, attributes.
void StartSearchArea(SearchArea& area, int drive, const std::string& fcbPattern,
                     uint16_t attributes) {
  std::fill(area.begin(), area.begin() + 21, 0);
  area[0] = static_cast<uint8_t>(drive + 1);
  std::copy(fcbPattern.begin(), fcbPattern.end(), area.begin() + 1);
  area[12] = static_cast<uint8_t>(attributes);
}

}  // namespace

void DosServices::Search::Choose(HostListing& listing, const std::string& fcbPattern,
                                 uint16_t attributes, const std::vector<std::string>* extensions) {
  const bool everyName = fcbPattern == std::string(11, '?');
  // The extensions asked for, as keys; "." and ".." have none.
  std::vector<uint32_t> keys;
  if (extensions) {
    for (const auto& extension : *extensions) keys.push_back(PackExtension(extension));
    std::sort(keys.begin(), keys.end());
  }
  auto chosen = [&](uint32_t key) {
    return !extensions || std::binary_search(keys.begin(), keys.end(), key);
  };
  // Every entry the search would report without the choice counts in the positions.
  uint32_t counted = 0;
  for (std::size_t d = 0; d < dots.size(); ++d)
    if (extensions) positions.push_back(++counted);
  if (!chosen(0)) {
    dots.clear();
    positions.clear();
  }
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const HostEntry& e = listing.entries[i];
    if (!Wanted(e, attributes) ||
        !(everyName || FcbMatches(fcbPattern, FcbForm(listing.DosName(i)))))
      continue;
    ++counted;
    // An entry of another extension is passed over before it is named.
    if (!chosen(e.extension)) continue;
    matches.push_back(static_cast<uint32_t>(i));
    if (extensions) positions.push_back(counted);
  }
}

DosServices::DosServices(MachineState machine, std::string machineDir, std::string workingDir,
                         HostFiles* files)
    : machine_(std::move(machine)),
      machineDir_(std::move(machineDir)),
      workingDir_(std::move(workingDir)),
      files_(files ? files : &RealHostFiles()) {
  for (auto& drive : machine_.drives) {
    if (!drive) continue;
    std::string real;
    if (files_->RealPath(drive->hostRoot, real) == 0) drive->hostRoot = real;
  }
  std::string real;
  if (!machine_.configDir.empty() && files_->RealPath(machine_.configDir, real) == 0)
    machine_.configDir = real;
}

DosServices::~DosServices() = default;

std::unique_ptr<DosServices> DosServices::FromEnvironment(std::string& message) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    message = std::string("cannot find the working directory: ") + std::strerror(errno);
    return nullptr;
  }
  const char* machineDir = std::getenv("QRX_MACHINE");
  if (machineDir && *machineDir) {
    MachineState machine;
    if (!LoadMachineState(machineDir, machine, message)) return nullptr;
    return std::make_unique<DosServices>(std::move(machine), machineDir, cwd);
  }
  MachineState machine;
  machine.drives[0] = DriveMapping{"/", false};
  auto dos = std::make_unique<DosServices>(std::move(machine), "", cwd);
  std::string dosPath;
  if (dos->DosPathOfHost(cwd, dosPath) && dosPath.size() > 3)
    dos->machine_.currentDirs[0] = dosPath.substr(3);
  return dos;
}

int DosServices::DriveRootStatus(int drive) const {
  if (drive < 0 || drive >= kDriveLetters || !machine_.drives[drive]) return kErrDeviceUnavailable;
  const auto& mapping = *machine_.drives[drive];
  HostStat st;
  if (files_->Stat(mapping.hostRoot, st) != 0 || st.kind != HostStat::Kind::kDirectory)
    return kErrNotReady;
  if (mapping.removable) {
    std::vector<HostFolderEntry> entries;
    if (files_->List(mapping.hostRoot, entries) != 0 || entries.empty()) return kErrNotReady;
  }
  return 0;
}

HostListing* DosServices::Listing(const std::string& hostDir, int& error, bool fresh) {
  const int64_t now = NowMs();
  auto it = listings_.find(hostDir);
  if (it != listings_.end() && now - it->second->checkedAtMs < kTrustMs &&
      (!fresh || now - it->second->listedAtMs < kEntryMaxAgeMs))
    return it->second.get();
  HostStat st;
  if (files_->Stat(hostDir, st) != 0 || st.kind != HostStat::Kind::kDirectory) {
    Invalidate(hostDir);
    error = kErrPathNotFound;
    return nullptr;
  }
  if (it != listings_.end()) {
    auto& l = *it->second;
    if (l.mtimeNs == st.mtimeNs && l.ctimeNs == st.ctimeNs && l.inode == st.inode &&
        l.device == st.device && (!fresh || now - l.listedAtMs < kEntryMaxAgeMs)) {
      l.checkedAtMs = now;
      return &l;
    }
  }
  // hostDir may be the memo's, which the eviction below clears.
  const std::string dir = hostDir;
  std::vector<HostFolderEntry> found;
  if (int e = files_->List(dir, found, true)) {
    error = Fail(e, kErrPathNotFound, dir);
    return nullptr;
  }
  auto listing = std::make_shared<HostListing>();
  listing->hostDir = dir;
  listing->mtimeNs = st.mtimeNs;
  listing->ctimeNs = st.ctimeNs;
  listing->inode = st.inode;
  listing->device = st.device;
  listing->listedAtMs = listing->checkedAtMs = now;
  listing->entries.reserve(found.size());
  std::size_t nameBytes = 0;
  for (const HostFolderEntry& e : found) nameBytes += e.name.size();
  listing->names->Reserve(nameBytes);
  for (uint32_t index : ByteOrder(found)) {
    HostFolderEntry& e = found[index];
    HostEntry entry = EntryOfHostName(e.name, *listing->names);
    std::string().swap(e.name);
    if (e.stated) {
      FillEntry(entry, e.stat);
      entry.statAtMs = now;
    } else {
      // The kind is known from the folder; size, time and write permission are looked at when
      // the entry is first reported (FreshEntry), so that a large folder of which a command
      // needs a few entries costs no look at the others.
      entry.directory = e.stat.kind == HostStat::Kind::kDirectory;
      entry.regular = e.stat.kind == HostStat::Kind::kRegular;
    }
    listing->entries.push_back(std::move(entry));
  }
  return StoreListing(std::move(listing));
}

HostListing* DosServices::StoreListing(std::shared_ptr<HostListing> listing) {
  if (listings_.size() >= kMaxListings) {
    auto oldest = listings_.begin();
    for (auto i = listings_.begin(); i != listings_.end(); ++i)
      if (i->second->checkedAtMs < oldest->second->checkedAtMs) oldest = i;
    listings_.erase(oldest);
    resolved_.clear();
    lastFolder_ = FolderMemo{};
  }
  // The names given before survive a listing that is dropped or made again.
  auto& book = nameBooks_[listing->hostDir];
  if (!book) book = std::make_shared<NameBook>();
  listing->book = book;
  auto* result = listing.get();
  const std::string dir = listing->hostDir;
  listings_[dir] = std::move(listing);
  ++generation_;
  return result;
}

std::shared_ptr<HostListing> DosServices::SharedListing(const std::string& hostDir) {
  auto it = listings_.find(hostDir);
  return it == listings_.end() ? nullptr : it->second;
}

const HostEntry& DosServices::FreshEntry(HostListing& listing, std::size_t index) {
  HostEntry& entry = listing.entries[index];
  const int64_t now = NowMs();
  if (now - entry.statAtMs < kEntryMaxAgeMs) return entry;
  HostStat es;
  if (files_->Stat(JoinHost(listing.hostDir, entry.hostName), es) == 0) {
    FillEntry(entry, es);
    entry.statAtMs = now;
  }
  return entry;
}

void DosServices::Invalidate(const std::string& hostDir) {
  listings_.erase(hostDir);
  ++generation_;
  if (lastFolder_.hostDir == hostDir) lastFolder_ = FolderMemo{};
}

void DosServices::Update(const std::string& hostDir, const std::string& hostName) {
  auto it = listings_.find(hostDir);
  if (it == listings_.end()) return;
  // An enumeration that shares the listing keeps the entries it began with.
  if (it->second.use_count() > 1) {
    it->second = std::make_shared<HostListing>(*it->second);
    ++generation_;
  }
  HostListing& l = *it->second;
  auto at =
      std::lower_bound(l.entries.begin(), l.entries.end(), hostName,
                       [](const HostEntry& e, const std::string& n) { return e.hostName < n; });
  bool listed = at != l.entries.end() && at->hostName == hostName;
  HostStat es;
  if (files_->Stat(JoinHost(hostDir, hostName), es) == 0) {
    if (listed) {
      // The names stay as they are: the folder holds the same ones.
      FillEntry(*at, es);
      at->statAtMs = NowMs();
      return;
    }
    HostEntry entry = EntryOfHostName(hostName, *l.names);
    FillEntry(entry, es);
    entry.statAtMs = NowMs();
    l.entries.insert(at, std::move(entry));
  } else if (listed) {
    l.entries.erase(at);
  } else {
    return;
  }
  l.ForgetNames();
}

int DosServices::Fail(int hostError, int notFound, const std::string& hostPath) {
  lastFailure_.status = ErrnoToDos(hostError, notFound);
  lastFailure_.reason = std::strerror(hostError);
  lastFailure_.hostPath = hostPath;
  return lastFailure_.status;
}

void DosServices::ForgetListings() {
  listings_.clear();
  // The folders changed behind our back: the names are what a fresh process gives them, as
  // another program of ours reads them.
  nameBooks_.clear();
  ++generation_;
  lastFolder_ = FolderMemo{};
}

int DosServices::ResolveDirectory(int drive, const std::vector<std::string>& components,
                                  const std::string* relativeTo, std::string& hostDir) {
  const bool cwdRelative = relativeTo != nullptr;
  // A folder found before is taken again while its listing holds; its drive root is there too
  // then, except that a removable drive with an empty root has no disk.
  std::string key =
      cwdRelative ? "*" + *relativeTo : std::string(1, static_cast<char>('A' + drive));
  for (const auto& component : components) key += "\\" + UpperSjis(component);
  if (auto hit = resolved_.find(key); hit != resolved_.end()) {
    int error = 0;
    if (Listing(hit->second, error)) {
      bool removable = !cwdRelative && machine_.drives[drive] && machine_.drives[drive]->removable;
      const std::string* root = removable ? &machine_.drives[drive]->hostRoot : nullptr;
      HostListing* rootListing = root ? Listing(*root, error) : nullptr;
      if (!root || (rootListing && !rootListing->entries.empty())) {
        hostDir = hit->second;
        return 0;
      }
    }
    resolved_.erase(key);
  }
  if (cwdRelative) {
    hostDir = *relativeTo;
  } else {
    if (int status = DriveRootStatus(drive)) return status;
    hostDir = machine_.drives[drive]->hostRoot;
  }
  for (const auto& component : components) {
    if (component == "..") {
      // Never above the drive root (or the working directory for relative names).
      std::string top = cwdRelative ? *relativeTo : machine_.drives[drive]->hostRoot;
      if (hostDir != top) {
        auto slash = hostDir.find_last_of('/');
        hostDir = slash == 0 ? "/" : hostDir.substr(0, slash);
      }
      continue;
    }
    int error = 0;
    HostListing* listing = Listing(hostDir, error);
    if (!listing) return kErrPathNotFound;
    long index = listing->Find(component);
    if (index < 0 || !listing->entries[index].directory) return kErrPathNotFound;
    hostDir = JoinHost(hostDir, listing->entries[index].hostName);
  }
  resolved_[key] = hostDir;
  return 0;
}

namespace {

// The length of the folder part of an absolute path ("A:\\DIR\\NAME" gives 7), 0 when the path
// is not absolute or its last component is no plain name (empty, "." or "..").
std::size_t FolderPartLength(std::string_view path) {
  if (path.size() < 4 || path[1] != ':' || path[2] != '\\' ||
      !std::isalpha(static_cast<unsigned char>(path[0])))
    return 0;
  std::size_t last = 2;
  for (std::size_t i = 3; i < path.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(path[i]))) {
      ++i;
    } else if (path[i] == '\\') {
      last = i;
    }
  }
  std::string_view name = path.substr(last + 1);
  std::size_t end = name.find_last_not_of(' ');
  if (end == std::string_view::npos) return 0;
  name = name.substr(0, end + 1);
  if (name == "." || name == "..") return 0;
  return last + 1;
}

}  // namespace

bool DosServices::ResolveInLastFolder(std::string_view path, std::size_t folderLength,
                                      Resolved& out, bool wantHostPath) {
  int error = 0;
  HostListing* listing = nullptr;
  // The listing the memo points at while no listing has been replaced or dropped since.
  if (lastFolder_.generation == generation_ && lastFolder_.listing &&
      NowMs() - lastFolder_.listing->checkedAtMs < kTrustMs) {
    listing = lastFolder_.listing;
  } else if ((listing = Listing(lastFolder_.hostDir, error)) && !lastFolder_.prefix.empty()) {
    lastFolder_.listing = listing;
    lastFolder_.generation = generation_;
  }
  if (!listing || lastFolder_.prefix.empty()) return false;
  out.drive = lastFolder_.drive;
  out.hostDir = lastFolder_.hostDir;
  std::string_view name = path.substr(folderLength);
  // Most names hold no blank and no final dot, which DOS would not count.
  if (!name.empty() && name.back() != '.' && name.find(' ') == std::string_view::npos)
    out.name.assign(name);
  else
    out.name = NormaliseComponent(name);
  out.listing = listing;
  out.index = listing->Find(out.name);
  out.hostPath.clear();
  if (out.index >= 0 && wantHostPath)
    out.hostPath = JoinHost(out.hostDir, listing->entries[out.index].hostName);
  return true;
}

int DosServices::Resolve(std::string_view path, bool parentOnly, Resolved& out, bool wantHostPath) {
  std::size_t folderLength = parentOnly ? FolderPartLength(path) : 0;
  if (folderLength > 0 && !lastFolder_.prefix.empty() &&
      path.substr(0, folderLength) == lastFolder_.prefix) {
    if (ResolveInLastFolder(path, folderLength, out, wantHostPath)) return 0;
    lastFolder_ = FolderMemo{};
  }
  ParsedPath parsed = ParseDosPath(path, machine_.defaultDrive);
  std::vector<std::string> components;
  bool cwdRelative = parsed.drive < 0;
  if (!cwdRelative && !parsed.fromRoot) {
    if (parsed.drive >= kDriveLetters) return kErrDeviceUnavailable;
    components = SplitDir(machine_.currentDirs[parsed.drive]);
  }
  components.insert(components.end(), parsed.components.begin(), parsed.components.end());
  out = Resolved{};
  out.drive = parsed.drive;
  if (parentOnly) {
    if (!components.empty()) {
      out.name = components.back();
      components.pop_back();
    }
  }
  // The configuration files of a session are those of the user's configuration directory.
  const std::string* relativeTo = nullptr;
  if (cwdRelative) {
    relativeTo = components.empty() && !machine_.configDir.empty() &&
                         IsConfigurationFile(UpperSjis(out.name))
                     ? &machine_.configDir
                     : &workingDir_;
  }
  if (int status = ResolveDirectory(parsed.drive, components, relativeTo, out.hostDir))
    return status;
  if (out.name.empty()) {
    out.hostPath = out.hostDir;
    return 0;
  }
  int error = 0;
  HostListing* listing = Listing(out.hostDir, error);
  if (!listing) return kErrPathNotFound;
  out.listing = listing;
  out.index = listing->Find(out.name);
  // The host name of a file still to be created is worked out only by those that create it.
  if (out.index >= 0 && wantHostPath)
    out.hostPath = JoinHost(out.hostDir, listing->entries[out.index].hostName);
  // A removable drive is asked whether it still holds a disk at every path.
  if (folderLength > 0 && !machine_.drives[out.drive]->removable)
    lastFolder_ = FolderMemo{std::string(path.substr(0, folderLength)), out.drive, out.hostDir,
                             listing, generation_};
  return 0;
}

int DosServices::FindFirst(std::string_view spec, uint16_t attributes) {
  return FindFirstOf(spec, attributes, nullptr);
}

int DosServices::FindFirst(std::string_view spec, uint16_t attributes,
                           const std::vector<std::string>& extensions) {
  return FindFirstOf(spec, attributes, &extensions);
}

std::size_t DosServices::SearchPosition() const {
  return search_ ? search_->position : 0;
}

int DosServices::FindFirstOf(std::string_view spec, uint16_t attributes,
                             const std::vector<std::string>* extensions) {
  lastFailure_ = HostFailure{};
  // One search kept from call to call.
  if (!search_) search_ = std::make_unique<Search>();
  Search* search = search_.get();
  search->Clear();
  detailsPending_ = false;
  Resolved where;
  if (int status = Resolve(spec, true, where, false)) return status;
  std::string pattern = UpperSjis(where.name.empty() ? "*.*" : where.name);
  bool wildcard = HasWildcard(pattern);
  // A name that is not there (most companion tests).
  if (!wildcard && where.listing && where.index < 0) return kDosNoMoreFiles;
  int error = 0;
  // An enumeration reports every entry: they are all looked at again when the listing is old.
  HostListing* listing =
      wildcard || !where.listing ? Listing(where.hostDir, error, wildcard) : where.listing;
  if (!listing) return error;
  std::string fcbPattern = FcbForm(pattern);
  bool atRoot = where.drive >= 0 && where.hostDir == machine_.drives[where.drive]->hostRoot;
  if (wildcard && !atRoot && FcbMatches(fcbPattern, ".          ") && (attributes & kAttrDirectory))
    search->dots = DotEntries(*files_, where.hostDir);
  if (wildcard) {
    search->Choose(*listing, fcbPattern, attributes, extensions);
  } else if (where.index >= 0 && Wanted(listing->entries[where.index], attributes)) {
    search->matches.push_back(static_cast<uint32_t>(where.index));
  }
  if (search->size() == 0) return kDosNoMoreFiles;
  if (!search->matches.empty()) search->listing = SharedListing(where.hostDir);
  if (dta_) StartSearchArea(*dta_, where.drive, fcbPattern, attributes);
  return FillSearchArea();
}

int DosServices::FindNext() {
  if (!search_ || search_->next >= search_->size()) return kDosNoMoreFiles;
  return FillSearchArea();
}

int DosServices::FillSearchArea() {
  Search& search = *search_;
  const std::size_t k = search.next++;
  detailsPending_ = false;
  const HostEntry* e = nullptr;
  if (k < search.dots.size()) {
    e = &search.dots[k];
  } else {
    const std::size_t index = search.matches[k - search.dots.size()];
    HostEntry& listed = search.listing->entries[index];
    if (namesFirst_ && dta_ && NowMs() - listed.statAtMs >= kEntryMaxAgeMs) {
      e = &listed;
      detailsPending_ = true;
    } else {
      e = &FreshEntry(*search.listing, index);
    }
  }
  search.position = search.positions.empty() ? search.next : search.positions[k];
  if (!dta_) return 0;
  const std::string_view dosName =
      k < search.dots.size() ? e->dosName
                             : search.listing->DosName(search.matches[k - search.dots.size()]);
  auto& a = *dta_;
  a[13] = static_cast<uint8_t>(search.next & 0xFF);
  a[14] = static_cast<uint8_t>(search.next >> 8);
  if (detailsPending_) {
    a[21] = e->directory ? kAttrDirectory : kAttrArchive;
    if (IsHiddenName(e->hostName)) a[21] |= kAttrHidden;
    std::fill(a.begin() + 22, a.begin() + 30, 0);
  } else {
    FillDetails(*e);
  }
  std::fill(a.begin() + 30, a.end(), 0);
  std::size_t n = std::min<std::size_t>(dosName.size(), 12);
  std::copy(dosName.begin(), dosName.begin() + static_cast<long>(n), a.begin() + 30);
  return 0;
}

void DosServices::FillDetails(const HostEntry& e) {
  auto& a = *dta_;
  uint8_t attr = e.directory ? kAttrDirectory : kAttrArchive;
  if (!e.writable) attr |= kAttrReadOnly;
  if (IsHiddenName(e.hostName)) attr |= kAttrHidden;
  a[21] = attr;
  a[22] = static_cast<uint8_t>(e.dosTime & 0xFF);
  a[23] = static_cast<uint8_t>(e.dosTime >> 8);
  a[24] = static_cast<uint8_t>(e.dosDate & 0xFF);
  a[25] = static_cast<uint8_t>(e.dosDate >> 8);
  for (int i = 0; i < 4; ++i) a[26 + i] = static_cast<uint8_t>((e.size >> (8 * i)) & 0xFF);
}

void DosServices::CompleteSearchArea() {
  if (!detailsPending_ || !search_ || !dta_ || search_->next <= search_->dots.size()) return;
  detailsPending_ = false;
  const std::size_t k = search_->next - 1 - search_->dots.size();
  FillDetails(FreshEntry(*search_->listing, search_->matches[k]));
}

int DosServices::GetCurrentDirectory(int drive, std::string& dir) {
  int index = drive == 0 ? machine_.defaultDrive : drive - 1;
  if (index < 0 || index >= kDriveLetters || !machine_.drives[index]) return kErrDeviceUnavailable;
  dir = machine_.currentDirs[index];
  return 0;
}

int DosServices::SetCurrentDirectory(int driveIndex, std::string_view dir) {
  if (driveIndex < 0 || driveIndex >= kDriveLetters || !machine_.drives[driveIndex])
    return kErrDeviceUnavailable;
  std::string path = std::string(1, static_cast<char>('A' + driveIndex)) + ":";
  ParsedPath parsed = ParseDosPath(path + std::string(dir), machine_.defaultDrive);
  std::vector<std::string> components;
  if (!parsed.fromRoot) components = SplitDir(machine_.currentDirs[driveIndex]);
  for (const auto& c : parsed.components) {
    if (c == "..") {
      if (!components.empty()) components.pop_back();
    } else {
      components.push_back(c);
    }
  }
  // Store each component under its DOS name, whatever form the caller used.
  std::string hostDir = machine_.drives[driveIndex]->hostRoot;
  std::string normal;
  if (int status = DriveRootStatus(driveIndex)) return status;
  for (const auto& component : components) {
    int error = 0;
    HostListing* listing = Listing(hostDir, error);
    if (!listing) return kErrPathNotFound;
    long index = listing->Find(component);
    if (index < 0 || !listing->entries[index].directory) return kErrPathNotFound;
    if (!normal.empty()) normal += '\\';
    normal += listing->DosName(static_cast<std::size_t>(index));
    hostDir = JoinHost(hostDir, listing->entries[index].hostName);
  }
  machine_.currentDirs[driveIndex] = normal;
  SaveMachine();
  return 0;
}

int DosServices::SetDefaultDrive(int driveIndex) {
  if (driveIndex < 0 || driveIndex >= kDriveLetters || !machine_.drives[driveIndex])
    return kErrDeviceUnavailable;
  machine_.defaultDrive = driveIndex;
  SaveMachine();
  return 0;
}

void DosServices::ClearCtrlBreak() {
  if (!machine_.ctrlBreak) return;
  machine_.ctrlBreak = false;
  SaveMachine();
}

void DosServices::SaveMachine() {
  if (machineDir_.empty()) return;
  std::string message;
  SaveMachineState(machineDir_, machine_, message);
}

std::array<uint8_t, 129> DosServices::DriveUnitTable() const {
  std::array<uint8_t, 129> table;
  table.fill(' ');
  table[128] = 0;
  int floppies = 0;
  for (int d = 0; d < kDriveLetters; ++d) {
    uint8_t unit = 0;
    if (machine_.drives[d]) {
      if (!machine_.drives[d]->removable) {
        unit = kUnitHardDisk;
      } else if (floppies < 4) {
        unit = static_cast<uint8_t>(kUnitFloppy + floppies++);
      } else if (floppies < 8) {
        unit = static_cast<uint8_t>(0x70 + (floppies++ - 4));
      } else {
        unit = 0xA0;  // beyond the floppy units: reported not ready through searches only
      }
    }
    table[27 + 2 * d] = unit;
  }
  return table;
}

std::array<uint8_t, 16> DosServices::WorkAreaUnitTable() const {
  auto table = DriveUnitTable();
  std::array<uint8_t, 16> area{};
  for (int d = 0; d < 16; ++d) area[d] = table[27 + 2 * d];
  return area;
}

uint16_t DosServices::DiskSense(uint8_t unit) {
  auto table = DriveUnitTable();
  for (int d = 0; d < kDriveLetters; ++d) {
    if (machine_.drives[d] && table[27 + 2 * d] == unit)
      return DriveRootStatus(d) == 0 ? 0x0000 : 0x6000;
  }
  return 0x6000;
}

int DosServices::ReadFile(std::string_view path, std::string& bytes, std::size_t maxBytes) {
  lastFailure_ = HostFailure{};
  bytes.clear();
  Resolved where;
  if (int status = Resolve(path, true, where)) return status;
  if (where.name.empty()) return kErrBadFileName;
  if (where.index < 0 || !where.listing) return kErrFileNotFound;
  const HostEntry& entry = FreshEntry(*where.listing, static_cast<std::size_t>(where.index));
  if (!entry.regular) return kErrPathAccess;
  // A short read stops at the size the listing knows, so that it costs one read call.
  const bool sized = maxBytes <= kSizedReadLimit;
  std::size_t want = sized ? std::min<std::size_t>(maxBytes, entry.size) : maxBytes;
  if (int e = files_->Read(where.hostPath, want, std::max<std::size_t>(entry.size, 4096), bytes))
    return Fail(e, kErrFileNotFound, where.hostPath);
  return 0;
}

int DosServices::WriteFile(std::string_view path, std::string_view bytes) {
  lastFailure_ = HostFailure{};
  Resolved where;
  if (int status = Resolve(path, true, where)) return status;
  if (where.name.empty() || where.name == "..") return kErrBadFileName;
  const std::string dosName = UpperSjis(where.name);
  if (where.index < 0 && !IsValidDosName(dosName)) return kErrBadFileName;
  std::string target =
      where.index >= 0 ? where.hostPath : JoinHost(where.hostDir, HostNameForDosName(dosName));
  const std::string entryName = target.substr(target.find_last_of('/') + 1);
  // A link among the configuration files is the user's own (dotfiles): what it points at gets
  // the new file. Anywhere else the new file replaces the link, so that a link planted among
  // music files, or in the place of a state file, never redirects a write.
  if (where.drive < 0 && IsConfigurationFile(dosName)) target = LinkTarget(target);
  unsigned mode = 0;
  bool keepMode = false;
  HostStat st;
  if (files_->LinkStat(target, st) == 0 && st.kind != HostStat::Kind::kLink) {
    if (st.kind == HostStat::Kind::kDirectory) return kErrPathAccess;
    mode = st.mode;
    keepMode = true;
  }
  int status = 0;
  if (int e = files_->Replace(target, bytes, keepMode ? static_cast<int>(mode) : -1))
    status = Fail(e, kErrPathNotFound, target);
  Update(where.hostDir, entryName);
  return status;
}

std::string DosServices::LinkTarget(const std::string& hostPath) {
  std::string path = hostPath;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    std::string real;
    if (files_->RealPath(path, real) == 0) return real;
    // A link to a file still to be made: the file is made where it points.
    std::string target;
    HostStat st;
    if (files_->LinkStat(path, st) != 0 || st.kind != HostStat::Kind::kLink ||
        files_->ReadLink(path, target) != 0 || target.empty())
      return path;
    path = target[0] == '/' ? target : path.substr(0, path.find_last_of('/') + 1) + target;
  }
  return path;
}

int DosServices::DeleteFile(std::string_view path) {
  lastFailure_ = HostFailure{};
  Resolved where;
  if (int status = Resolve(path, true, where)) return status;
  if (where.name.empty()) return kErrBadFileName;
  if (where.index < 0) return kErrFileNotFound;
  HostStat st;
  if (files_->LinkStat(where.hostPath, st) == 0 && st.kind == HostStat::Kind::kDirectory)
    return kErrPathAccess;
  int status = 0;
  if (int e = files_->Remove(where.hostPath)) status = Fail(e, kErrFileNotFound, where.hostPath);
  Update(where.hostDir, where.hostPath.substr(where.hostPath.find_last_of('/') + 1));
  return status;
}

std::string CopyPlan::ToHost() const {
  return JoinHost(toDir, toName);
}

int DosServices::PlanCopy(std::string_view from, std::string_view to, bool intoFolder,
                          CopyPlan& plan) {
  lastFailure_ = HostFailure{};
  plan = CopyPlan{};
  Resolved source;
  if (int status = Resolve(from, true, source)) return status;
  if (source.index < 0 || !source.listing) return kErrFileNotFound;
  const HostEntry& entry = FreshEntry(*source.listing, static_cast<std::size_t>(source.index));
  if (!entry.regular) return kErrPathAccess;
  plan.fromHost = source.hostPath;
  const std::string sourceName(entry.hostName);
  Resolved target;
  if (intoFolder) {
    if (int status = Resolve(to, false, target)) return status;
    plan.toDir = target.hostDir;
    plan.toName = sourceName;
  } else {
    if (int status = Resolve(to, true, target)) return status;
    if (target.name.empty() || target.name == "..") return kErrBadFileName;
    plan.toDir = target.hostDir;
    if (target.index >= 0) {
      plan.toName = std::string(target.listing->entries[target.index].hostName);
    } else {
      if (!IsValidDosName(UpperSjis(target.name))) return kErrBadFileName;
      plan.toName = HostNameForDosName(target.name);
    }
  }
  HostStat there, read;
  plan.targetExists = files_->LinkStat(plan.ToHost(), there) == 0;
  if (int e = files_->Stat(plan.fromHost, read)) return Fail(e, kErrFileNotFound, plan.fromHost);
  plan.size = read.size;
  HostStat followed;
  plan.sameFile = plan.targetExists && files_->Stat(plan.ToHost(), followed) == 0 &&
                  followed.inode == read.inode && followed.device == read.device;
  if (plan.targetExists && there.kind == HostStat::Kind::kDirectory) return kErrPathAccess;
  return 0;
}

int DosServices::CopyFile(const CopyPlan& plan, CopyProgress* progress) {
  lastFailure_ = HostFailure{};
  if (plan.sameFile) return kErrPathAccess;
  const std::string target = plan.ToHost();
  int status = 0;
  if (int e = files_->CopyFile(plan.fromHost, target, progress))
    status = Fail(e, kErrPathNotFound, target);
  Update(plan.toDir, plan.toName);
  return status;
}

bool DosServices::SameFile(std::string_view a, std::string_view b) {
  Resolved first, second;
  if (Resolve(a, true, first) != 0 || Resolve(b, true, second) != 0) return false;
  if (first.index < 0 || second.index < 0) return false;
  HostStat one, two;
  return files_->Stat(first.hostPath, one) == 0 && files_->Stat(second.hostPath, two) == 0 &&
         one.inode == two.inode && one.device == two.device;
}

int DosServices::CopyTime(std::string_view from, std::string_view to) {
  Resolved source, target;
  if (int status = Resolve(from, true, source)) return status;
  if (int status = Resolve(to, true, target)) return status;
  if (source.index < 0 || target.index < 0) return kErrFileNotFound;
  HostStat st;
  if (int e = files_->Stat(source.hostPath, st)) return Fail(e, kErrFileNotFound, source.hostPath);
  if (int e = files_->SetModificationTime(target.hostPath, st.mtimeNs))
    return Fail(e, kErrFileNotFound, target.hostPath);
  Update(target.hostDir, target.hostPath.substr(target.hostPath.find_last_of('/') + 1));
  return 0;
}

std::vector<std::string> DosServices::EnvironmentStrings() const {
  std::vector<std::string> strings;
  for (char** e = environ; e && *e; ++e) strings.emplace_back(*e);
  return strings;
}

int DosServices::HostPath(std::string_view dosPath, std::string& hostPath) {
  Resolved where;
  if (int status = Resolve(dosPath, true, where)) return status;
  hostPath = where.hostPath.empty()
                 ? JoinHost(where.hostDir, HostNameForDosName(UpperSjis(where.name)))
                 : where.hostPath;
  return 0;
}

bool DosServices::DosPathOfHost(std::string_view hostPath, std::string& dosPath) {
  std::string path;
  if (files_->RealPath(std::string(hostPath), path) != 0) return false;
  int best = -1;
  std::size_t bestLength = 0;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (!machine_.drives[d]) continue;
    const std::string& root = machine_.drives[d]->hostRoot;
    bool under = path == root || root == "/" ||
                 (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                  path[root.size()] == '/');
    if (under && (best < 0 || root.size() > bestLength)) {
      best = d;
      bestLength = root.size();
    }
  }
  if (best < 0) return false;
  std::string hostDir = machine_.drives[best]->hostRoot;
  std::string rest = path.substr(std::min(path.size(), hostDir == "/" ? 1 : hostDir.size()));
  dosPath = std::string(1, static_cast<char>('A' + best)) + ":\\";
  std::size_t start = 0;
  bool first = true;
  while (start < rest.size()) {
    if (rest[start] == '/') {
      ++start;
      continue;
    }
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    int error = 0;
    HostListing* listing = Listing(hostDir, error);
    if (!listing) return false;
    auto found = std::find_if(listing->entries.begin(), listing->entries.end(),
                              [&](const HostEntry& e) { return e.hostName == name; });
    if (found == listing->entries.end()) return false;
    if (!first) dosPath += '\\';
    dosPath += listing->DosName(static_cast<std::size_t>(found - listing->entries.begin()));
    first = false;
    hostDir = JoinHost(hostDir, name);
    start = end;
  }
  return true;
}

}  // namespace kv
