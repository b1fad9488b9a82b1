#include "platform/dos/dos_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/machine/memory_files.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

// The files that the selector names as the user's own.
const std::vector<std::string> kUserFiles = {"QRX.CFG", "QRX.DEF", "QRX.BAT", "QRXJUKE#.BOX"};

namespace fs = std::filesystem;
using test::Sjis;
using test::TestMachine;

// The alias that a host name gets among the names of its directory.
std::string AliasOf(const std::string& hostName, std::vector<std::string> names) {
  names.push_back(hostName);
  return AssignDosNames(names).back();
}

std::string NameIn(const SearchArea& area) {
  std::string name;
  for (int i = 30; i < kSearchAreaBytes && area[i]; ++i) name.push_back(static_cast<char>(area[i]));
  return name;
}

std::vector<std::string> ListNames(DosServices& dos, const std::string& spec) {
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  std::vector<std::string> names;
  for (int rc = dos.FindFirst(spec, 0xFF); rc == 0; rc = dos.FindNext())
    names.push_back(NameIn(area));
  return names;
}

TEST(DosServicesSearch, FillsTheSearchAreaOfAKnownFile) {
  TestMachine m;
  m.WriteFile("A/MUSIC/song.mid", std::string(70000, 'x'));
  // 2001-02-03 04:05:06 local time: the DOS words pack it from the high bits down.
  std::tm when{};
  when.tm_year = 101;
  when.tm_mon = 1;
  when.tm_mday = 3;
  when.tm_hour = 4;
  when.tm_min = 5;
  when.tm_sec = 6;
  when.tm_isdst = -1;
  auto stamp = std::chrono::system_clock::from_time_t(std::mktime(&when));
  auto fileStamp =
      fs::file_time_type::clock::now() + std::chrono::duration_cast<fs::file_time_type::duration>(
                                             stamp - std::chrono::system_clock::now());
  fs::last_write_time(m.Host("A/MUSIC/song.mid"), fileStamp);

  SearchArea area;
  area.fill(0xEE);
  auto& dos = m.Dos();
  dos.SetDiskTransferArea(&area);
  ASSERT_EQ(dos.FindFirst("A:\\MUSIC\\SONG.MID", 0xFF), 0);
  EXPECT_EQ(area[21], kAttrArchive);
  uint16_t time = area[22] | (area[23] << 8);
  uint16_t date = area[24] | (area[25] << 8);
  EXPECT_EQ(time, (4 << 11) | (5 << 5) | 3);
  EXPECT_EQ(date, (21 << 9) | (2 << 5) | 3);
  uint32_t size = area[26] | (area[27] << 8) | (area[28] << 16) | (area[29] << 24);
  EXPECT_EQ(size, 70000u);
  EXPECT_EQ(NameIn(area), "SONG.MID");
  for (int i = 30 + 8; i < kSearchAreaBytes; ++i) EXPECT_EQ(area[i], 0) << "byte " << i;
  EXPECT_EQ(dos.FindNext(), kDosNoMoreFiles);
}

// A walk of names first: each entry comes with its name and kind, and the rest of the entry it
// completes is what a whole search reports; an entry it does not complete is never looked at.
TEST(DosServicesSearch, ANamesFirstWalkCompletesOnlyTheEntriesItAsksFor) {
  TestMachine m;
  m.WriteFile("A/D/big.mid", std::string(5000, 'x'));
  m.WriteFile("A/D/other.txt", "text");
  fs::create_directories(m.Host("A/D/SUB"));
  auto& dos = m.Dos();
  SearchArea whole{}, first{};
  std::vector<SearchArea> wholeAreas, completed;
  dos.SetDiskTransferArea(&whole);
  for (int rc = dos.FindFirst("A:\\D\\*.*", 0xFF); rc == 0; rc = dos.FindNext())
    wholeAreas.push_back(whole);
  dos.ForgetListings();
  dos.SetDiskTransferArea(&first, true);
  for (int rc = dos.FindFirst("A:\\D\\*.*", 0xFF); rc == 0; rc = dos.FindNext()) {
    const std::string name = NameIn(first);
    if (name == "OTHER.TXT") {
      EXPECT_EQ(first[21], kAttrArchive);
      EXPECT_TRUE(std::all_of(first.begin() + 22, first.begin() + 30, [](uint8_t b) {
        return b == 0;
      })) << "size and time before they are asked for";
    }
    if (name == "SUB") {
      EXPECT_EQ(first[21], kAttrDirectory);
    }
    dos.CompleteSearchArea();
    completed.push_back(first);
  }
  ASSERT_EQ(completed.size(), wholeAreas.size());
  for (std::size_t i = 0; i < completed.size(); ++i)
    EXPECT_TRUE(
        std::equal(completed[i].begin() + 13, completed[i].end(), wholeAreas[i].begin() + 13))
        << NameIn(completed[i]);
}

TEST(DosServicesSearch, ListsInHostByteOrderWithDotEntriesBelowTheRootOnly) {
  TestMachine m;
  m.WriteFile("A/b.mid", "1");
  m.WriteFile("A/A.MID", "1");
  m.WriteFile("A/.secret", "1");
  m.MakeDir("A/SUB");
  m.WriteFile("A/SUB/x.rcp", "1");
  auto& dos = m.Dos();
  EXPECT_EQ(ListNames(dos, "A:\\*.*"),
            (std::vector<std::string>{AliasOf(".secret", {"b.mid", "A.MID", "SUB"}), "A.MID", "SUB",
                                      "B.MID"}));
  EXPECT_EQ(ListNames(dos, "A:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "X.RCP"}));
  EXPECT_EQ(ListNames(dos, "A:\\*.MID"), (std::vector<std::string>{"A.MID", "B.MID"}));
  EXPECT_EQ(ListNames(dos, "A:\\?.RCP"), (std::vector<std::string>{}));
}

TEST(DosServicesSearch, ReportsAttributesOfDirectoriesHiddenAndReadOnlyEntries) {
  TestMachine m;
  m.MakeDir("A/DIR");
  m.WriteFile("A/.dot", "1");
  m.WriteFile("A/ro.mid", "1");
  fs::permissions(m.Host("A/ro.mid"), fs::perms::owner_read);
  auto& dos = m.Dos();
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  ASSERT_EQ(dos.FindFirst("A:\\DIR", 0xFF), 0);
  EXPECT_EQ(area[21], kAttrDirectory);
  uint32_t size = area[26] | (area[27] << 8) | (area[28] << 16) | (area[29] << 24);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(dos.FindFirst("A:\\" + AliasOf(".dot", {"DIR", "ro.mid"}), 0xFF), 0);
  EXPECT_EQ(area[21], kAttrArchive | kAttrHidden);
  ASSERT_EQ(dos.FindFirst("A:\\RO.MID", 0xFF), 0);
  // A user who may write anything (root) sees no read-only bit.
  bool privileged = static_cast<bool>(std::ofstream(m.Host("A/ro.mid"), std::ios::app));
  EXPECT_EQ(area[21], privileged ? kAttrArchive : kAttrArchive | kAttrReadOnly);
}

// Names that clash within an extension and across stems, Japanese names, names without an
// extension or with a dot at either end.
const std::vector<std::string> kMixedFolder = {
    "a long name.mid", "a long name 2.mid", "alongn~1.mid", "song.mid", "SONG.MID",
    "夜の歌.mid",      "夜の歌.ｍｉｄ",     "x.mid.txt",    "readme",   "read me",
    "trailing.",       ".hidden.mid",       "pic.jpg",      "pic.JPG",  "pictures of the bay.jpg"};

// The DOS names of a folder come extension by extension, as they are asked for: whatever is
// asked first, and whether the other extensions are ever named, each entry has the name that the
// whole folder named at once gives it, and a find by it or by the host name finds that entry.
TEST(DosServicesSearch, NamesDoNotDependOnWhichExtensionIsAskedFirst) {
  TestMachine m;
  for (const auto& name : kMixedFolder) m.WriteFile("A/D/" + name, "x");
  const std::vector<std::string> expected = AssignDosNames(kMixedFolder);
  auto& dos = m.Dos();
  auto checkEach = [&](const char* what, const std::vector<std::size_t>& order) {
    for (std::size_t i : order) {
      std::string dosPath, hostPath;
      EXPECT_TRUE(dos.DosPathOfHost(m.Host("A/D/" + kMixedFolder[i]).string(), dosPath));
      EXPECT_EQ(dosPath, "A:\\D\\" + expected[i]) << what << ": " << kMixedFolder[i];
      ASSERT_EQ(dos.HostPath("A:\\D\\" + expected[i], hostPath), 0);
      EXPECT_EQ(hostPath, m.Host("A/D/" + kMixedFolder[i]).string()) << what;
    }
  };
  std::vector<std::size_t> forward(kMixedFolder.size()), backward;
  for (std::size_t i = 0; i < forward.size(); ++i) forward[i] = i;
  backward.assign(forward.rbegin(), forward.rend());
  checkEach("one by one", forward);
  dos.ForgetListings();
  checkEach("the other way", backward);

  // A search for one extension first, the rest never named before the host name is looked up.
  dos.ForgetListings();
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  std::vector<std::string> mids;
  for (int rc = dos.FindFirst("A:\\D\\*.*", 0xFF, {"MID"}); rc == 0; rc = dos.FindNext())
    mids.push_back(NameIn(area));
  std::string hostPath;
  ASSERT_EQ(dos.HostPath("A:\\D\\PICTURES OF THE BAY.JPG", hostPath), 0);
  EXPECT_EQ(hostPath, m.Host("A/D/pictures of the bay.jpg").string());
  checkEach("after the songs", backward);
  std::vector<std::string> expectedMids;
  for (const auto& name : ListNames(dos, "A:\\D\\*.*"))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".MID") expectedMids.push_back(name);
  EXPECT_EQ(mids, expectedMids);
}

// A search for a choice of extensions reports their entries in the order of the whole search and
// tells where each stands in it; "" chooses the names without an extension, "." and ".." too.
TEST(DosServicesSearch, ASearchForSomeExtensionsCountsThePassedOverEntries) {
  TestMachine m;
  for (const auto& name : kMixedFolder) m.WriteFile("A/D/" + name, "x");
  auto& dos = m.Dos();
  const std::vector<std::string> whole = ListNames(dos, "A:\\D\\*.*");
  struct Choice {
    std::vector<std::string> extensions;
    std::vector<std::string> found;
  } choices[] = {{{"JPG", "TXT"}, {}}, {{""}, {}}, {{"WAV"}, {}}, {{}, {}}};
  for (auto& choice : choices) {
    SearchArea area{};
    dos.SetDiskTransferArea(&area, true);
    for (int rc = dos.FindFirst("A:\\D\\*.*", 0xFF, choice.extensions); rc == 0;
         rc = dos.FindNext()) {
      const std::string name = NameIn(area);
      ASSERT_GE(dos.SearchPosition(), 1u);
      ASSERT_LE(dos.SearchPosition(), whole.size());
      EXPECT_EQ(whole[dos.SearchPosition() - 1], name);
      std::size_t dot = name.find('.', 1);
      std::string extension =
          dot == std::string::npos || name[0] == '.' ? "" : name.substr(dot + 1);
      EXPECT_NE(std::find(choice.extensions.begin(), choice.extensions.end(), extension),
                choice.extensions.end())
          << name;
      choice.found.push_back(name);
    }
  }
  EXPECT_EQ(choices[0].found.size(), 4u);  // three pictures and x.mid.txt
  // In the order of the host names: "read me" before "readme".
  EXPECT_EQ(choices[1].found, (std::vector<std::string>{".", "..", AliasOf("read me", {"readme"}),
                                                        "README", AliasOf("trailing.", {})}));
  EXPECT_TRUE(choices[2].found.empty());
  EXPECT_TRUE(choices[3].found.empty());
}

TEST(DosServicesSearch, KeepsAliasesWhenTheDirectoryIsListedAgain) {
  TestMachine m;
  m.WriteFile("A/a long name.mid", "1");
  m.WriteFile("A/another long name.mid", "1");
  auto before = ListNames(m.Dos(), "A:\\*.*");
  m.Restart();
  auto after = ListNames(m.Dos(), "A:\\*.*");
  EXPECT_EQ(before, after);
  EXPECT_EQ(before, AssignDosNames({"a long name.mid", "another long name.mid"}));
  EXPECT_EQ(before[0].substr(0, 6), "ALONG~");
}

TEST(DosServicesSearch, FailsWithoutErrorForMissingPathsAndDrives) {
  TestMachine m;
  auto& dos = m.Dos();
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  EXPECT_EQ(dos.FindFirst("A:\\NOPE.MID", 0xFF), kDosNoMoreFiles);
  EXPECT_EQ(dos.FindFirst("A:\\NODIR\\*.*", 0xFF), kErrPathNotFound);
  EXPECT_EQ(dos.FindFirst("Q:\\*.*", 0xFF), kErrDeviceUnavailable);
}

TEST(DosServicesDrives, ReportsUnitsAndReadinessOfFixedAndRemovableDrives) {
  TestMachine m;
  m.MapDrive('B', "floppy", true);  // folder missing: no disk
  m.MapDrive('D', "disk2");
  auto& dos = m.Dos();
  auto table = dos.DriveUnitTable();
  EXPECT_EQ(table[27], kUnitHardDisk);
  EXPECT_EQ(table[29], kUnitFloppy);
  EXPECT_EQ(table[31], 0);  // C: has no drive
  EXPECT_EQ(table[33], kUnitHardDisk);
  EXPECT_EQ(dos.DiskSense(kUnitFloppy) >> 8, 0x60);
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  EXPECT_EQ(dos.FindFirst("B:\\*.*", 0xFF), kErrNotReady);

  m.MakeDir("floppy");  // an empty folder is a drive without a disk too
  EXPECT_EQ(dos.DiskSense(kUnitFloppy) >> 8, 0x60);
  m.WriteFile("floppy/song.mid", "1");
  EXPECT_EQ(dos.DiskSense(kUnitFloppy), 0);
  EXPECT_EQ(dos.FindFirst("B:\\*.*", 0xFF), 0);
}

TEST(DosServicesDrives, AFixedDriveWhoseFolderVanishedIsNotReady) {
  TestMachine m;
  m.MapDrive('D', "disk2");
  auto& dos = m.Dos();
  fs::remove_all(m.Host("disk2"));
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  EXPECT_EQ(dos.FindFirst("D:\\*.*", 0xFF), kErrNotReady);
  std::string bytes;
  EXPECT_EQ(dos.ReadFile("D:\\X.MID", bytes), kErrNotReady);
}

TEST(DosServicesFiles, ReadsWritesAndDeletesUnderDosNames) {
  TestMachine m;
  m.WriteFile("A/MUSIC/my song.mid", "hello");
  auto& dos = m.Dos();
  std::string bytes;
  const std::string alias = AliasOf("my song.mid", {});  // MYSON~N.MID
  ASSERT_EQ(dos.ReadFile("A:\\MUSIC\\" + alias, bytes), 0);
  EXPECT_EQ(bytes, "hello");
  // The blanks that pad a name field do not count, and case does not matter.
  std::string padded = alias.substr(0, alias.find('.')) + "   " + alias.substr(alias.find('.'));
  ASSERT_EQ(dos.ReadFile("a:\\music\\" + padded, bytes, 3), 0);
  EXPECT_EQ(bytes, "hel");
  // A lookup by the host name itself, ignoring case.
  ASSERT_EQ(dos.ReadFile("A:\\MUSIC\\MY SONG.MID", bytes), 0);

  ASSERT_EQ(dos.WriteFile("A:\\MUSIC\\QRXDIR.DAT", "cache"), 0);
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"), "cache");
  ASSERT_EQ(dos.WriteFile("A:\\MUSIC\\QRXDIR.DAT", "again"), 0);
  EXPECT_EQ(m.ReadFile("A/MUSIC/QRXDIR.DAT"), "again");
  // Replacing an existing file keeps its host name.
  // A name that the folder gained since keeps the alias where it was.
  ASSERT_EQ(dos.WriteFile("A:\\MUSIC\\" + alias, "new"), 0);
  EXPECT_EQ(m.ReadFile("A/MUSIC/my song.mid"), "new");

  ASSERT_EQ(dos.DeleteFile("A:\\MUSIC\\QRXDIR.DAT"), 0);
  EXPECT_FALSE(m.Exists("A/MUSIC/QRXDIR.DAT"));
  for (const auto& entry : fs::directory_iterator(m.Host("A/MUSIC")))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST(DosServicesFiles, OurOwnWritesAndDeletesShowAtOnceWithTheNamesOfTheWholeFolder) {
  TestMachine m;
  // "SONG.MID" comes first in byte order and keeps the name; "song.mid" gets an alias.
  m.WriteFile("A/DIR/SONG.MID", "upper");
  m.WriteFile("A/DIR/song.mid", "lower");
  auto& dos = m.Dos();
  const std::string alias = AliasOf("song.mid", {"SONG.MID"});
  ASSERT_EQ(ListNames(dos, "A:\\DIR\\*.MID"), (std::vector<std::string>{"SONG.MID", alias}));

  ASSERT_EQ(dos.WriteFile("A:\\DIR\\NEW.MID", "new"), 0);
  EXPECT_EQ(ListNames(dos, "A:\\DIR\\*.MID"),
            (std::vector<std::string>{"NEW.MID", "SONG.MID", alias}));
  // Without the file that held the name, the other one keeps its own, and the name goes to no
  // other file while the process lives.
  ASSERT_EQ(dos.DeleteFile("A:\\DIR\\SONG.MID"), 0);
  EXPECT_EQ(ListNames(dos, "A:\\DIR\\*.MID"), (std::vector<std::string>{"NEW.MID", alias}));
  std::string bytes;
  ASSERT_EQ(dos.ReadFile("A:\\DIR\\" + alias, bytes), 0);
  EXPECT_EQ(bytes, "lower");
  EXPECT_EQ(dos.ReadFile("A:\\DIR\\SONG.MID", bytes), 0) << "found by its host name";
  EXPECT_EQ(bytes, "lower");
}

// Three stems whose aliases collide, as the old naming (of whole names) and as the naming of
// stems number them: whichever entry goes, by our delete or behind our back and the folder
// listed again, every other entry keeps its name, and a new entry takes none of the old ones.
TEST(DosServicesFiles, NamesStayBoundToTheirEntriesForTheLifeOfTheProcess) {
  const std::vector<std::vector<std::string>> folders = {
      {"long song 0031.mid", "long song 0126.mid", "long song 0170.mid"},
      {"long song 0117.mid", "long song 0148.mid", "long song 0177.mid"}};
  for (const auto& folder : folders) {
    for (std::size_t gone = 0; gone < folder.size(); ++gone) {
      for (bool behindOurBack : {false, true}) {
        TestMachine m;
        for (const auto& name : folder) m.WriteFile("A/D/" + name, name);
        auto& dos = m.Dos();
        const std::vector<std::string> before = ListNames(dos, "A:\\D\\*.MID");
        ASSERT_EQ(before.size(), 3u);
        if (behindOurBack) {
          fs::remove(m.Host("A/D/" + folder[gone]));
          // Past the time a listing is trusted without a look at the folder.
          std::this_thread::sleep_for(std::chrono::milliseconds(80));
        } else {
          ASSERT_EQ(dos.DeleteFile("A:\\D\\" + before[gone]), 0);
        }
        m.WriteFile("A/D/long song 9999.mid", "new");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        const std::vector<std::string> after = ListNames(dos, "A:\\D\\*.MID");
        ASSERT_EQ(after.size(), 3u);
        for (std::size_t k = 0; k < folder.size(); ++k) {
          if (k == gone) continue;
          std::string bytes;
          ASSERT_EQ(dos.ReadFile("A:\\D\\" + before[k], bytes), 0);
          EXPECT_EQ(bytes, folder[k]) << before[k];
        }
        std::string hostPath;
        for (const auto& name : after) {
          ASSERT_EQ(dos.HostPath("A:\\D\\" + name, hostPath), 0);
          if (hostPath.ends_with("9999.mid")) {
            EXPECT_EQ(std::find(before.begin(), before.end(), name), before.end()) << name;
          }
        }
      }
    }
  }
}

// A song and its companions share the alias stem, so that STEM~N.* finds them all, also when
// another stem takes the number first in one extension only.
TEST(DosServicesSearch, CompanionsOfAnAliasedSongShareItsStem) {
  TestMachine m;
  m.WriteFile("A/D/my song.mid", "1");
  m.WriteFile("A/D/my song.lyr", "2");
  m.WriteFile("A/D/my song.rcp", "3");
  // Colliding stems of one base: only the second has lyrics.
  m.WriteFile("A/D/long song 0117.mid", "4");
  m.WriteFile("A/D/long song 0148.mid", "5");
  m.WriteFile("A/D/long song 0148.lyr", "6");
  auto stemOf = [&](const std::string& host) {
    std::string dosPath;
    EXPECT_TRUE(m.Dos().DosPathOfHost(m.Host("A/D/" + host).string(), dosPath));
    return dosPath.substr(0, dosPath.find('.', 5));
  };
  EXPECT_EQ(stemOf("my song.mid"), stemOf("my song.lyr"));
  EXPECT_EQ(stemOf("my song.mid"), stemOf("my song.rcp"));
  EXPECT_EQ(stemOf("long song 0148.mid"), stemOf("long song 0148.lyr"));
  EXPECT_NE(stemOf("long song 0117.mid"), stemOf("long song 0148.mid"));
  const std::string stem = stemOf("my song.mid").substr(5);
  EXPECT_EQ(ListNames(m.Dos(), "A:\\D\\" + stem + ".*").size(), 3u);
  // The same in a new process, whatever the folder holds besides.
  m.Restart();
  m.WriteFile("A/D/my songs.mid", "7");
  EXPECT_EQ(stemOf("my song.lyr").substr(5), stem);
}

TEST(DosServicesFiles, MapsHostFailuresToErrorNumbers) {
  TestMachine m;
  m.MakeDir("A/DIR");
  auto& dos = m.Dos();
  std::string bytes;
  EXPECT_EQ(dos.ReadFile("A:\\MISSING.MID", bytes), kErrFileNotFound);
  EXPECT_EQ(dos.ReadFile("A:\\NODIR\\X.MID", bytes), kErrPathNotFound);
  EXPECT_EQ(dos.ReadFile("A:\\DIR", bytes), kErrPathAccess);
  EXPECT_EQ(dos.DeleteFile("A:\\MISSING.MID"), kErrFileNotFound);
  EXPECT_EQ(dos.WriteFile("A:\\NODIR\\X.DAT", "x"), kErrPathNotFound);
  EXPECT_EQ(dos.WriteFile("A:\\not valid name.dat", "x"), kErrBadFileName);
  EXPECT_EQ(dos.WriteFile("A:\\DIR", "x"), kErrPathAccess);
}

TEST(DosServicesFiles, FindsNamesWithoutADriveInTheWorkingDirectory) {
  TestMachine m;
  m.WriteFile("config/qrx.cfg", "cfg");
  auto& dos = m.Dos();
  std::string bytes;
  ASSERT_EQ(dos.ReadFile("QRX.CFG", bytes), 0);
  EXPECT_EQ(bytes, "cfg");
  ASSERT_EQ(dos.WriteFile("CHILD.BAT", "@ECHO OFF\r\n"), 0);
  EXPECT_EQ(m.ReadFile("config/CHILD.BAT"), "@ECHO OFF\r\n");
  SearchArea area{};
  dos.SetDiskTransferArea(&area);
  EXPECT_EQ(dos.FindFirst("QRX.CFG", 0xFF), 0);
  EXPECT_EQ(NameIn(area), "QRX.CFG");
}

// A session works in a folder of its own; the configuration files are the user's, shared by
// every session.
TEST(DosServicesFiles, ASessionFindsTheConfigurationFilesInTheConfigurationFolder) {
  TestMachine m;
  m.WriteFile("config/QRX.CFG", "cfg");
  m.MakeDir("session");
  MachineState machine;
  machine.drives[0] = DriveMapping{m.Host("A").string(), false};
  machine.configDir = m.Host("config").string();
  DosServices dos(machine, "", m.Host("session").string());
  dos.SetConfigurationFiles(kUserFiles);
  std::string bytes;
  ASSERT_EQ(dos.ReadFile("QRX.CFG", bytes), 0);
  EXPECT_EQ(bytes, "cfg");
  for (const char* name : {"QRX.DEF", "QRXJUKE0.BOX", "CHILD.BAT", "QRXSAVE.DAT", "QRXJUKE.BOX"})
    ASSERT_EQ(dos.WriteFile(name, name), 0) << name;
  EXPECT_EQ(m.ReadFile("config/QRX.DEF"), "QRX.DEF");
  EXPECT_EQ(m.ReadFile("config/QRXJUKE0.BOX"), "QRXJUKE0.BOX");
  EXPECT_EQ(m.ReadFile("session/CHILD.BAT"), "CHILD.BAT");
  EXPECT_EQ(m.ReadFile("session/QRXSAVE.DAT"), "QRXSAVE.DAT");
  EXPECT_EQ(m.ReadFile("session/QRXJUKE.BOX"), "QRXJUKE.BOX");
  EXPECT_FALSE(m.Exists("config/CHILD.BAT"));
}

TEST(DosServicesDirectories, KeepsACurrentDirectoryPerDriveAndMapsHostPaths) {
  TestMachine m;
  m.MakeDir("A/MUSIC/Long Folder Name");
  m.MapDrive('B', "bee");
  m.SetCurrentDir('A', "MUSIC");
  auto& dos = m.Dos();
  std::string dir;
  ASSERT_EQ(dos.GetCurrentDirectory(1, dir), 0);
  EXPECT_EQ(dir, "MUSIC");
  ASSERT_EQ(dos.GetCurrentDirectory(2, dir), 0);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(dos.GetCurrentDirectory(3, dir), kErrDeviceUnavailable);
  // A name relative to a drive's current directory.
  ASSERT_EQ(dos.SetCurrentDirectory(0, "long folder name"), 0);
  ASSERT_EQ(dos.GetCurrentDirectory(1, dir), 0);
  const std::string folder = AliasOf("Long Folder Name", {});
  EXPECT_EQ(dir, "MUSIC\\" + folder);
  EXPECT_EQ(dos.SetCurrentDirectory(0, "\\NOWHERE"), kErrPathNotFound);

  std::string dosPath;
  ASSERT_TRUE(dos.DosPathOfHost(m.Host("A/MUSIC/Long Folder Name").string(), dosPath));
  EXPECT_EQ(dosPath, "A:\\MUSIC\\" + folder);
  ASSERT_TRUE(dos.DosPathOfHost(m.Host("bee").string(), dosPath));
  EXPECT_EQ(dosPath, "B:\\");
  std::string host;
  ASSERT_EQ(dos.HostPath("A:\\MUSIC\\" + folder + "\\NEW.DAT", host), 0);
  EXPECT_EQ(fs::path(host), m.Host("A/MUSIC/Long Folder Name/NEW.DAT"));
}

// The same tree of drive A:, the configuration directory and a file outside both, in real folders
// or in memory, so that every case runs over both file systems alike.
class Tree {
 public:
  explicit Tree(bool inMemory) : inMemory_(inMemory) {
    MachineState state;
    if (inMemory_) {
      root_ = "/memory";
      memory_.MakeFolder(root_ + "/A/MUSIC");
      memory_.MakeFolder(root_ + "/config");
    } else {
      root_ = machine_.Host("").string();
      machine_.MakeDir("A/MUSIC");
    }
    state.drives[0] = DriveMapping{root_ + "/A", false};
    dos_ =
        std::make_unique<DosServices>(state, "", root_ + "/config", inMemory_ ? &memory_ : nullptr);
    dos_->SetConfigurationFiles(kUserFiles);
  }
  DosServices& dos() { return *dos_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  void Put(const std::string& relative, const std::string& bytes) {
    if (inMemory_) {
      memory_.PutFile(Path(relative), bytes);
    } else {
      machine_.WriteFile(relative, bytes);
    }
  }
  void Link(const std::string& relative, const std::string& target) {
    if (inMemory_) {
      memory_.PutLink(Path(relative), Path(target));
    } else {
      fs::create_symlink(Path(target), Path(relative));
    }
  }
  std::string Read(const std::string& relative) {
    return inMemory_ ? memory_.Contents(Path(relative)) : machine_.ReadFile(relative);
  }
  bool IsLink(const std::string& relative) {
    HostStat stat;
    HostFiles& files = inMemory_ ? static_cast<HostFiles&>(memory_) : RealHostFiles();
    return files.LinkStat(Path(relative), stat) == 0 && stat.kind == HostStat::Kind::kLink;
  }
  std::vector<std::string> HostNames(const std::string& relative) {
    std::vector<HostFolderEntry> entries;
    HostFiles& files = inMemory_ ? static_cast<HostFiles&>(memory_) : RealHostFiles();
    std::vector<std::string> names;
    if (inMemory_) {
      files.List(Path(relative), entries);
      for (const auto& e : entries) names.push_back(e.name);
    } else {
      for (const auto& e : fs::directory_iterator(Path(relative)))
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  bool inMemory_;
  TestMachine machine_;
  MemoryFiles memory_;
  std::string root_;
  std::unique_ptr<DosServices> dos_;
};

class DosServicesOnBothFileSystems : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Files, DosServicesOnBothFileSystems, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "Real"; });

// A folder from an archive or a stick may hold links to any file of the user's; only the
// configuration files, which users keep in their dotfiles, may be links that a write follows.
TEST_P(DosServicesOnBothFileSystems, AWriteReplacesALinkUnlessItIsAConfigurationFile) {
  struct Case {
    const char* what;
    std::string link;     // the entry that is a link to "outside"
    std::string written;  // the DOS path written
    bool followed;
  };
  const std::vector<Case> cases = {
      {"the cache of a music folder", "A/MUSIC/QRXDIR.DAT", "A:\\MUSIC\\QRXDIR.DAT", false},
      {"a copied song", "A/MUSIC/SONG.MID", "A:\\MUSIC\\SONG.MID", false},
      {"the batch of the selector", "config/CHILD.BAT", "CHILD.BAT", false},
      {"the resume file without HomeDir", "config/QRXSAVE.DAT", "QRXSAVE.DAT", false},
      {"the running jukebox without HomeDir", "config/QRXJUKE.BOX", "QRXJUKE.BOX", false},
      {"the player defaults", "config/QRX.DEF", "QRX.DEF", true},
      {"the configuration", "config/QRX.CFG", "QRX.CFG", true},
      {"a jukebox slot", "config/QRXJUKE3.BOX", "QRXJUKE3.BOX", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(GetParam());
    tree.Put("outside.txt", "keep me");
    tree.Link(c.link, "outside.txt");
    ASSERT_EQ(tree.dos().WriteFile(c.written, "new"), 0);
    if (c.followed) {
      EXPECT_EQ(tree.Read("outside.txt"), "new");
      EXPECT_TRUE(tree.IsLink(c.link));
    } else {
      EXPECT_EQ(tree.Read("outside.txt"), "keep me");
      EXPECT_FALSE(tree.IsLink(c.link));
      EXPECT_EQ(tree.Read(c.link), "new");
    }
  }
}

// A link of the dotfiles whose file does not exist yet gets it, instead of being replaced.
TEST_P(DosServicesOnBothFileSystems, AConfigurationLinkToAMissingFileGetsTheFile) {
  Tree tree(GetParam());
  tree.Link("config/QRX.DEF", "dotfiles/QRX.DEF");
  tree.Put("dotfiles/README", "mine");
  ASSERT_EQ(tree.dos().WriteFile("QRX.DEF", "defaults"), 0);
  EXPECT_TRUE(tree.IsLink("config/QRX.DEF"));
  EXPECT_EQ(tree.Read("dotfiles/QRX.DEF"), "defaults");
}

TEST_P(DosServicesOnBothFileSystems, ReadsGoThroughLinks) {
  Tree tree(GetParam());
  tree.Put("outside.txt", "far");
  tree.Link("A/MUSIC/FAR.MID", "outside.txt");
  std::string bytes;
  ASSERT_EQ(tree.dos().ReadFile("A:\\MUSIC\\FAR.MID", bytes), 0);
  EXPECT_EQ(bytes, "far");
}

}  // namespace
}  // namespace kv
