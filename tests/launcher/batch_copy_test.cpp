// The batches of the file operations over real folders whose names are not 8.3: the COPY and DEL
// lines the selector writes, one after another, reach exactly the files they name, and copies
// keep the host names, the bytes, the mode and the time of their sources.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "launcher/batch_interpreter.h"
#include "platform/dos/dos_names.h"
#include "tests/support/test_machine.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class BatchCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.MapDrive('B', "B");
    machine.MakeDir("A/SRC");
    machine.MakeDir("B/DST");
    interpreter.workingDir = machine.Host("config").string();
    interpreter.out = &out;
    interpreter.err = &err;
  }

  BatchResult Run(const std::string& text) {
    interpreter.dos = &machine.Dos();
    return RunBatchText(interpreter, text);
  }

  // The DOS name of a host file of A:\SRC, as the selector lists it.
  std::string DosName(const std::string& hostName) {
    std::string dosPath;
    EXPECT_TRUE(machine.Dos().DosPathOfHost(machine.Host("A/SRC/" + hostName).string(), dosPath));
    return dosPath.substr(dosPath.rfind('\\') + 1);
  }
  std::string Stem(const std::string& hostName) {
    const std::string name = DosName(hostName);
    return name.substr(0, name.find('.'));
  }

  std::vector<std::string> HostNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(machine.Host(folder)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TestMachine machine;
  Interpreter interpreter;
  std::ostringstream out, err;
};

// Three stems whose aliases collide: the move of the first two, and the delete of them, reach
// those two only, however the aliases were handed out before the first DEL.
TEST_F(BatchCopyTest, AMoveAndADeleteOfCollidingAliasesReachOnlyTheMarkedFiles) {
  const std::vector<std::vector<std::string>> folders = {
      {"long song 0031.mid", "long song 0126.mid", "long song 0170.mid"},
      {"long song 0117.mid", "long song 0148.mid", "long song 0177.mid"}};
  for (const auto& folder : folders) {
    for (bool move : {true, false}) {
      SCOPED_TRACE(folder[0] + (move ? " move" : " delete"));
      fs::remove_all(machine.Host("A/SRC"));
      fs::remove_all(machine.Host("B/DST"));
      machine.MakeDir("B/DST");
      for (const auto& name : folder) machine.WriteFile("A/SRC/" + name, name);
      machine.Restart();
      const std::string first = Stem(folder[0]), second = Stem(folder[1]);
      std::string batch = "@ECHO OFF\r\n";
      if (move)
        batch += "COPY A:\\SRC\\" + first + ".* B:\\DST>NUL\r\nCOPY A:\\SRC\\" + second +
                 ".* B:\\DST>NUL\r\n";
      batch += "DEL A:\\SRC\\" + first + ".*>NUL\r\nDEL A:\\SRC\\" + second + ".*>NUL\r\n";
      machine.Restart();
      BatchResult result = Run(batch);
      EXPECT_FALSE(result.stopped || result.deleteFailed) << out.str() << err.str();
      EXPECT_EQ(HostNames("A/SRC"), std::vector<std::string>{folder[2]});
      EXPECT_EQ(machine.ReadFile("A/SRC/" + folder[2]), folder[2]);
      if (move) {
        EXPECT_EQ(HostNames("B/DST"), (std::vector<std::string>{folder[0], folder[1]}));
        EXPECT_EQ(machine.ReadFile("B/DST/" + folder[1]), folder[1]);
      }
    }
  }
}

// Names that differ in case only: a move takes both, each under its own name.
TEST_F(BatchCopyTest, AMoveOfCaseTwinsTakesBoth) {
  machine.WriteFile("A/SRC/Song.mid", "upper");
  machine.WriteFile("A/SRC/song.mid", "lower");
  const std::string one = DosName("Song.mid"), two = DosName("song.mid");
  ASSERT_NE(one, two);
  machine.Restart();
  BatchResult result =
      Run("@ECHO OFF\r\nCOPY A:\\SRC\\" + one + " B:\\DST>NUL\r\nCOPY A:\\SRC\\" + two +
          " B:\\DST>NUL\r\nDEL A:\\SRC\\" + one + ">NUL\r\nDEL A:\\SRC\\" + two + ">NUL\r\n");
  EXPECT_FALSE(result.stopped || result.deleteFailed) << out.str() << err.str();
  EXPECT_TRUE(HostNames("A/SRC").empty());
  EXPECT_EQ(HostNames("B/DST"), (std::vector<std::string>{"Song.mid", "song.mid"}));
  EXPECT_EQ(machine.ReadFile("B/DST/Song.mid"), "upper");
  EXPECT_EQ(machine.ReadFile("B/DST/song.mid"), "lower");
}

// A copy into a folder creates each file, companions too, under its source's host name; only a
// copy that names a new file takes the name given. A file of the destination that shows under
// the same alias is another file and stays as it was.
TEST_F(BatchCopyTest, CopiesKeepTheHostNamesOfTheirSources) {
  const std::vector<std::string> names = {"Scale in C.mid",
                                          "F\xc3\xbcr Elise (Beethoven).mid",
                                          "\xe5\xa4\x9c\xe6\x98\x8e\xe3\x81\x91.mid",
                                          "latin1.mid",
                                          "my song.mid",
                                          "my song.lyr"};
  for (const auto& name : names) machine.WriteFile("A/SRC/" + name, "bytes of " + name);
  // The alias each of these has in A:\SRC is that of another song in B:\DST (by the naming of
  // whole names, and by that of stems).
  machine.WriteFile("A/SRC/long song 0031.mid", "moved");
  machine.WriteFile("B/DST/long song 0126.mid", "kept");
  machine.WriteFile("A/SRC/long song 0117.mid", "moved too");
  machine.WriteFile("B/DST/long song 0148.mid", "kept too");
  std::string batch = "@ECHO OFF\r\n";
  for (const auto& name : names)
    if (name != "my song.lyr") batch += "COPY A:\\SRC\\" + Stem(name) + ".* B:\\DST>NUL\r\n";
  batch += "COPY A:\\SRC\\" + Stem("long song 0031.mid") + ".* B:\\DST>NUL\r\n";
  batch += "COPY A:\\SRC\\" + Stem("long song 0117.mid") + ".* B:\\DST>NUL\r\n";
  batch += "COPY A:\\SRC\\LATIN1.MID B:\\DST\\Other.mid>NUL\r\n";
  std::string inSource, inDestination;
  ASSERT_TRUE(
      machine.Dos().DosPathOfHost(machine.Host("A/SRC/long song 0117.mid").string(), inSource));
  ASSERT_TRUE(machine.Dos().DosPathOfHost(machine.Host("B/DST/long song 0148.mid").string(),
                                          inDestination));
  EXPECT_EQ(inSource.substr(inSource.rfind('\\')), inDestination.substr(inDestination.rfind('\\')));
  machine.Restart();
  BatchResult result = Run(batch);
  EXPECT_FALSE(result.stopped) << out.str() << err.str();
  for (const auto& name : names)
    EXPECT_EQ(machine.ReadFile("B/DST/" + name), "bytes of " + name) << name;
  EXPECT_EQ(machine.ReadFile("B/DST/long song 0031.mid"), "moved");
  EXPECT_EQ(machine.ReadFile("B/DST/long song 0126.mid"), "kept");
  EXPECT_EQ(machine.ReadFile("B/DST/long song 0117.mid"), "moved too");
  EXPECT_EQ(machine.ReadFile("B/DST/long song 0148.mid"), "kept too");
  EXPECT_EQ(machine.ReadFile("B/DST/Other.mid"), "bytes of latin1.mid");
  EXPECT_EQ(HostNames("B/DST").size(), names.size() + 5);
}

// A copy has the bytes, the permission bits and the modification time of its source.
TEST_F(BatchCopyTest, ACopyKeepsTheModeAndTheTimeOfItsSource) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
  machine.WriteFile("A/SRC/big song.mid", bytes);
  const fs::path source = machine.Host("A/SRC/big song.mid");
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(source, stamp);
  BatchResult result = Run("COPY A:\\SRC\\" + DosName("big song.mid") + " B:\\DST>NUL\r\n");
  EXPECT_FALSE(result.stopped) << out.str() << err.str();
  const fs::path copy = machine.Host("B/DST/big song.mid");
  EXPECT_EQ(machine.ReadFile("B/DST/big song.mid"), bytes);
  EXPECT_EQ(fs::status(copy).permissions(), fs::status(source).permissions());
  EXPECT_EQ(fs::last_write_time(copy), stamp);
}

}  // namespace
}  // namespace kv
