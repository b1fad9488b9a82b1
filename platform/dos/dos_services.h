// MS-DOS and PC-98 firmware services over host folders. Each drive letter shows one host folder;
// host entries appear under upper-case 8.3 Shift JIS names (platform/dos/dos_names.h); the drive
// table, the current directory of every drive and the default drive belong to an emulated
// machine that all of our programs share through a machine directory (QRX_MACHINE).
//
// Every call returns 0 or an error number of platform/dos/dos_errors.h, the way the DOS calls set
// the carry flag and an error code; the program decides what an error means.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine_state.h"

namespace kv {

inline constexpr int kSearchAreaBytes = 43;
using SearchArea = std::array<uint8_t, kSearchAreaBytes>;

// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// Unit codes (DA/UA) of the drive table.
inline constexpr uint8_t kUnitHardDisk = 0x80;  // + drive number
inline constexpr uint8_t kUnitFloppy = 0x90;    // + drive number

struct HostEntry;  // platform/dos/dos_names.h
struct HostListing;
struct NameBook;
class HostFiles;  // platform/host/host_files.h
class CopyProgress;

// The last host failure behind an error number: the host's own words for it and the file.
struct HostFailure {
  int status = 0;
  std::string reason;
  std::string hostPath;
};

// One file copy: the host file read and the host file written.
struct CopyPlan {
  std::string fromHost;
  std::string toDir;   // the host folder of the copy
  std::string toName;  // its host name there
  uint64_t size = 0;
  bool targetExists = false;  // an entry of that name is there already
  bool sameFile = false;      // and it is the source itself
  std::string ToHost() const;
};

class DosServices {
 public:
  // machineDir empty: a machine of this process only, never saved. workingDir: the host folder
  // in which names without a drive and without a leading backslash are found, but for the
  // configuration files when the machine names their folder (configDir). files: the host
  // file system (null: the real one), which must outlive this.
  DosServices(MachineState machine, std::string machineDir, std::string workingDir,
              HostFiles* files = nullptr);
  ~DosServices();
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;

  // The machine named by QRX_MACHINE, or without it the default machine: drive A: is "/", the
  // default drive, with the process's working directory as its current directory. Null with a
  // message when the machine directory cannot be read.
  static std::unique_ptr<DosServices> FromEnvironment(std::string& message);

  // The DOS names of the files that the configuration directory holds for the user, which the
  // program names (a '#' stands for any digit): the only ones found there when the machine names
  // it, and the only ones whose links a write follows, since users keep them in their dotfiles.
  // None until the program names them.
  void SetConfigurationFiles(std::vector<std::string> names) {
    configurationFiles_ = std::move(names);
  }
  // dosName: upper case, without padding.
  bool IsConfigurationFile(std::string_view dosName) const;

  // INT 21h AH=1Ah: the search area of the following find calls. With namesFirst, an entry that
  // a search with wildcards reports and that has not been looked at lately comes with its name
  // and kind only (the directory and hidden bits; no read-only bit, time, date or size) until
  // CompleteSearchArea, so that a walk that wants the rest of a few entries of a large folder
  // does not have every entry looked at.
  void SetDiskTransferArea(SearchArea* area, bool namesFirst = false) {
    dta_ = area;
    namesFirst_ = namesFirst;
    detailsPending_ = false;
  }
  // INT 21h AX=4E00h with CX = attributes, AX=4F00h. 0 and the area filled, or kDosNoMoreFiles,
  // kErrPathNotFound, kErrDeviceUnavailable (no such drive), kErrNotReady.
  int FindFirst(std::string_view spec, uint16_t attributes);
  // A search with wildcards that reports the entries of these extensions only (of their DOS
  // names, without the dot; "" for a name without one, "." and ".." among them). The others are
  // passed over without being named, which spares a walk over the songs of a folder crowded with
  // other files the naming of the rest.
  int FindFirst(std::string_view spec, uint16_t attributes,
                const std::vector<std::string>& extensions);
  int FindNext();
  // Where the entry that the last find call reported stands in the whole search, from 1: the
  // entries passed over by a choice of extensions count too.
  std::size_t SearchPosition() const;
  // The whole search area of the entry that the last find call reported (namesFirst).
  void CompleteSearchArea();

  // INT 21h AH=47h: drive 1 = A (0 = the default drive); the directory without leading
  // backslash, components separated by backslashes.
  int GetCurrentDirectory(int drive, std::string& dir);
  // INT 21h AH=19h: 0 = A.
  int GetDefaultDrive() const { return machine_.defaultDrive; }
  // INT 21h AH=3Bh and AH=0Eh, for the command interpreter; saved in the machine directory.
  int SetCurrentDirectory(int driveIndex, std::string_view dir);
  int SetDefaultDrive(int driveIndex);

  // INT DCh CL=12h: non-zero when the drive unit table call is available (it always is here).
  uint16_t ExtendedFunctionAvailable() const { return 1; }
  // INT DCh CL=13h: byte 27 + 2 x drive index is that drive's unit code, 0 for no drive.
  std::array<uint8_t, 129> DriveUnitTable() const;
  // The 16-byte unit table of the work area at 0060:006C, drives A..P.
  std::array<uint8_t, 16> WorkAreaUnitTable() const;
  // INT 1Bh AH=04h (sense): AX after the call; AH = 60h for a drive that is not ready.
  uint16_t DiskSense(uint8_t unit);

  // Whole-file operations: open, read or write, close. ReadFile reads at most maxBytes.
  // WriteFile creates the file under its DOS name or replaces it through a temporary file, so a
  // failure leaves the old file as it was. A write never goes through a link, but for the
  // configuration files (IsConfigurationFile) named without a drive; a read always does.
  int ReadFile(std::string_view path, std::string& bytes, std::size_t maxBytes = SIZE_MAX);
  int WriteFile(std::string_view path, std::string_view bytes);
  int DeleteFile(std::string_view path);
  // The copy of the file `from`: with intoFolder, into the folder `to` under the source's own
  // host name, so that no host name is lost and no other file that shows under the same DOS name
  // is written; else to the file `to`, the entry it names (by its DOS or its host name) or a new
  // file under the name as written.
  int PlanCopy(std::string_view from, std::string_view to, bool intoFolder, CopyPlan& plan);
  // Makes it, in pieces: the target replaced through a temporary file (never through a link),
  // with the mode and times of the source. progress may be null.
  int CopyFile(const CopyPlan& plan, CopyProgress* progress = nullptr);
  // True when both paths name one existing host file.
  bool SameFile(std::string_view a, std::string_view b);
  // Gives the file `to` the modification time of the file `from`.
  int CopyTime(std::string_view from, std::string_view to);

  // NAME=value strings of the process environment, in their order.
  std::vector<std::string> EnvironmentStrings() const;

  // The host path of a DOS path: of the existing entry it names, or of the file that would be
  // created under that name.
  int HostPath(std::string_view dosPath, std::string& hostPath);
  // The DOS path (A:\DIR\NAME) of an existing host path under one of the drives.
  bool DosPathOfHost(std::string_view hostPath, std::string& dosPath);

  const MachineState& machine() const { return machine_; }
  // What the host said when the last file call (find first, read, write, delete) failed for a
  // reason of its own; status 0 when it did not.
  const HostFailure& LastFailure() const { return lastFailure_; }
  // Ctrl+C typed during a play, recorded by the Launcher; cleared by the keyboard reset.
  bool CtrlBreakPending() const { return machine_.ctrlBreak; }
  void ClearCtrlBreak();
  // Drop every remembered listing and the names given, after another program changed folders
  // behind our back (and in tests that do).
  void ForgetListings();

 private:
  struct Resolved;
  struct Search;
  // out: a fresh Resolved. wantHostPath false: out.hostPath is left empty (a search needs none).
  int Resolve(std::string_view path, bool parentOnly, Resolved& out, bool wantHostPath = true);
  // Resolve of a name in the folder that the path before it named last time (folderLength
  // bytes of it, the same as then), from the listing remembered; false when there is none.
  bool ResolveInLastFolder(std::string_view path, std::size_t folderLength, Resolved& out,
                           bool wantHostPath);
  // The host folder of components below a drive's root, or below the folder relativeTo.
  int ResolveDirectory(int drive, const std::vector<std::string>& components,
                       const std::string* relativeTo, std::string& hostDir);
  int DriveRootStatus(int drive) const;
  // The listing of a folder; fresh: its entries looked at less than a second ago.
  HostListing* Listing(const std::string& hostDir, int& error, bool fresh = false);
  // Keeps a new listing (dropping the oldest when there are many), with the folder's names.
  HostListing* StoreListing(std::shared_ptr<HostListing> listing);
  // The same listing as a share that outlives a change of the folder (an enumeration's).
  std::shared_ptr<HostListing> SharedListing(const std::string& hostDir);
  // An entry of a listing, its size and time looked at again when they are old.
  const HostEntry& FreshEntry(HostListing& listing, std::size_t index);
  void Invalidate(const std::string& hostDir);
  // After a change of our own to one entry of a folder: that entry looked at again in the
  // remembered listing and the names assigned anew, so that a folder changed file by file is
  // not listed again with a look at every entry each time. The listing keeps the folder's time
  // it was checked against, so that it is checked again as usual and a change from elsewhere
  // still shows.
  void Update(const std::string& hostDir, const std::string& hostName);
  int FindFirstOf(std::string_view spec, uint16_t attributes,
                  const std::vector<std::string>* extensions);
  int FillSearchArea();
  // The attribute, time, date and size of an entry in the search area.
  void FillDetails(const HostEntry& entry);
  void SaveMachine();
  // Where a write through a link ends: the file it points at, existing or not.
  std::string LinkTarget(const std::string& hostPath);
  // The error number of a host failure (an errno value), remembered with its reason.
  int Fail(int hostError, int notFound, const std::string& hostPath);

  MachineState machine_;
  std::string machineDir_;
  std::string workingDir_;
  std::vector<std::string> configurationFiles_;
  HostFiles* files_;
  HostFailure lastFailure_;
  SearchArea* dta_ = nullptr;
  bool namesFirst_ = false;
  bool detailsPending_ = false;  // the search area holds the name and kind only
  std::unique_ptr<Search> search_;
  std::map<std::string, std::shared_ptr<HostListing>> listings_;
  // The names given in each folder, for the life of the process (or until ForgetListings).
  std::map<std::string, std::shared_ptr<NameBook>> nameBooks_;
  // Host folder of each DOS folder found (drive letter or "*" for the working directory, then
  // the upper-cased components).
  std::map<std::string, std::string> resolved_;
  // The folder of the last absolute path resolved, by the text before its last backslash: the
  // companion tests, the title's search and its read of one listed file name the same folder
  // in a row, and take it again without parsing the path.
  struct FolderMemo {
    std::string prefix;  // "A:\\MUSIC\\" as the caller wrote it
    int drive = -1;
    std::string hostDir;
    HostListing* listing = nullptr;  // its listing, valid while generation_ is unchanged
    uint64_t generation = 0;
  };
  FolderMemo lastFolder_;
  // Counts every listing stored, replaced or dropped, so that a pointer to one is known valid.
  uint64_t generation_ = 0;
};

}  // namespace kv
