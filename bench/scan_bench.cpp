// How long the selector takes to show a directory of 500 songs and pictures: a full scan that
// reads every title, beside the least any program can do (open each file and read the bytes a
// title needs); the cached and resumed listings; and markers for counting host calls.
//
// bench/README.md tells how to run it, how to count host calls, and what it measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/song_folder.h"
#include "catalogue/dir_cache.h"
#include "catalogue/scan.h"
#include "catalogue/title_reader.h"
#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/shared_state.h"
#include "frame/text_util.h"
#include "handoff/resume_state.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_services.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/key_input.h"
#include "platform/machine/text_screen.h"
#include "screen/status_area.h"
#include "tests/support/scripted_keys.h"

namespace {

namespace fs = std::filesystem;

using kvbench::BenchConfiguration;
using kvbench::OpenAndRead;
using kvbench::SongFolder;

constexpr int kCacheEntries = 500;
constexpr int kResumeJukebox = 20;
constexpr std::string_view kDrive = "A:\\";
constexpr std::string_view kHomeDir = "A:\\TMP\\";

// The emulated machine over a temporary tree: drive A: is the folder "A", the working directory
// the folder "config", as the selector sees them after the Launcher has set them up.
struct BenchTree {
  fs::path root;
  kv::MachineState machine;
  std::map<std::string, SongFolder> folders;  // by folder name
};

BenchTree& Tree() {
  static BenchTree* tree = [] {
    auto* t = new BenchTree;
    std::random_device seed;
    for (;;) {
      t->root = fs::temp_directory_path() / ("kotavine-bench-" + std::to_string(seed()));
      if (fs::create_directory(t->root)) break;
    }
    fs::create_directories(t->root / "A" / "TMP");
    fs::create_directories(t->root / "A" / "CACHE");
    fs::create_directories(t->root / "config");
    t->machine.drives[0] = kv::DriveMapping{(t->root / "A").string(), false};
    return t;
  }();
  return *tree;
}

void RemoveTree() {
  std::error_code ignored;
  fs::remove_all(Tree().root, ignored);
}

// The folder of `count` listed files named prefix + count ("S500"), made on first use; with
// totalEntries, one of that many entries named prefix + count + "-" + totalEntries.
const SongFolder& Folder(int count, std::string_view prefix = "S", int totalEntries = 0) {
  BenchTree& tree = Tree();
  std::string name = std::string(prefix) + std::to_string(count);
  if (totalEntries > 0) name += "-" + std::to_string(totalEntries);
  auto found = tree.folders.find(name);
  if (found == tree.folders.end())
    found = tree.folders
                .emplace(name, kvbench::MakeSongFolder(tree.root / "A", name, count, totalEntries))
                .first;
  return found->second;
}

// A fresh start of the selector: its own DosServices (nothing listed yet), screen, keys with
// nothing typed, and the state with the configuration read.
struct Selector {
  kv::GraphicsMemory graphics;
  kv::TextScreen screen{graphics};
  kv::ScriptedKeys keys;
  kv::DosServices dos;
  kv::SharedState state;

  Selector()
      : dos(Tree().machine, "", (Tree().root / "config").string()),
        state(kv::Platform{&screen, &keys, &dos, &graphics}) {
    kv::ParseConfiguration(state, BenchConfiguration());
    state.currentDrive = std::string(kDrive);
    state.homeDir = std::string(kHomeDir);
  }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A scan's outcome, so that a benchmark never times a scan that silently did less.
bool ScannedAll(const kv::SharedState& state, int count) {
  if (state.fileCount != count) return false;
  for (int i = 0; i < count; ++i)
    if (kv::TrimRight(state.fileTable[i].title).empty()) return false;
  return true;
}

void BM_ScanDirectory(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const SongFolder& folder = Folder(count);
  double scanSeconds = 0, loopSeconds = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    auto selector = std::make_unique<Selector>();
    selector->state.currentDir = folder.dosDir;
    const std::string path = std::string(kDrive) + folder.dosDir;
    // The minimal loop runs beside every scan, so that both see the same state of the caches.
    auto loopStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(kvbench::MinimalLoop(folder.hostDir));
    loopSeconds += Seconds(std::chrono::steady_clock::now() - loopStart);
    bench.ResumeTiming();

    auto scanStart = std::chrono::steady_clock::now();
    kv::ScanDirectory(selector->state, path, kv::StatusProgress(selector->state));
    scanSeconds += Seconds(std::chrono::steady_clock::now() - scanStart);

    bench.PauseTiming();
    bool complete = ScannedAll(selector->state, count);
    selector.reset();
    bench.ResumeTiming();
    if (!complete) {
      bench.SkipWithError("the scan did not list and title every file");
      break;
    }
  }
  bench.counters["loop_ms"] = benchmark::Counter(loopSeconds * 1e3 / bench.iterations());
  bench.counters["ratio"] = benchmark::Counter(loopSeconds > 0 ? scanSeconds / loopSeconds : 0);
  bench.counters["files"] = count;
}
BENCHMARK(BM_ScanDirectory)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_MinimalOpenRead(benchmark::State& bench) {
  const SongFolder& folder = Folder(static_cast<int>(bench.range(0)));
  for (auto _ : bench) benchmark::DoNotOptimize(OpenAndRead(folder.listedHost));
}
BENCHMARK(BM_MinimalOpenRead)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// A scan of 500 listed files in a folder of 5000 entries beside the same in a folder of 600,
// each with a fresh DosServices, in turn in every iteration: what the entries that no table
// lists cost. Counters: the two times and their ratio.
void BM_ScanCrowdedFolder(benchmark::State& bench) {
  const SongFolder& few = Folder(500, "F", 600);
  const SongFolder& many = Folder(500, "F", 5000);
  double fewSeconds = 0, manySeconds = 0;
  for (auto _ : bench) {
    for (const SongFolder* folder : {&few, &many}) {
      auto selector = std::make_unique<Selector>();
      selector->state.currentDir = folder->dosDir;
      auto start = std::chrono::steady_clock::now();
      kv::ScanDirectory(selector->state, std::string(kDrive) + folder->dosDir,
                        kv::StatusProgress(selector->state));
      (folder == &few ? fewSeconds : manySeconds) +=
          Seconds(std::chrono::steady_clock::now() - start);
      if (!ScannedAll(selector->state, 500)) {
        bench.SkipWithError("the scan did not list and title every file");
        return;
      }
    }
  }
  bench.counters["600_ms"] = benchmark::Counter(fewSeconds * 1e3 / bench.iterations());
  bench.counters["5000_ms"] = benchmark::Counter(manySeconds * 1e3 / bench.iterations());
  bench.counters["ratio"] = benchmark::Counter(fewSeconds > 0 ? manySeconds / fewSeconds : 0);
}
BENCHMARK(BM_ScanCrowdedFolder)->Unit(benchmark::kMillisecond);

// A host call that nothing else in the scan makes: a sleep of one nanosecond, which a
// system-call trace shows as clock_nanosleep.
void Mark() {
  std::this_thread::sleep_for(std::chrono::nanoseconds(1));
}

// The same scan once, between two markers (see README), so that a system-call trace can be cut
// to the scan alone: the fresh DosServices lists the folder inside the markers.
void BM_ScanHostCalls(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const SongFolder& folder = Folder(count);
  for (auto _ : bench) {
    Selector selector;
    selector.state.currentDir = folder.dosDir;
    const std::string path = std::string(kDrive) + folder.dosDir;
    Mark();
    kv::ScanDirectory(selector.state, path, kv::StatusProgress(selector.state));
    Mark();
    if (!ScannedAll(selector.state, count)) bench.SkipWithError("incomplete scan");
  }
}
BENCHMARK(BM_ScanHostCalls)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A scan of a directory visited before: every name is in QRXDIR.DAT, so no title is read. A
// folder of its own, so that the others never see a cache.
void BM_ScanWithCache(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const SongFolder& folder = Folder(count, "C");
  const std::string path = std::string(kDrive) + folder.dosDir;
  {
    Selector selector;
    selector.state.currentDir = folder.dosDir;
    kv::ScanDirectory(selector.state, path, kv::StatusProgress(selector.state));
    kv::WriteDirCache(selector.state);
  }
  for (auto _ : bench) {
    bench.PauseTiming();
    auto selector = std::make_unique<Selector>();
    selector->state.currentDir = folder.dosDir;
    bench.ResumeTiming();
    kv::ScanDirectory(selector->state, path, kv::StatusProgress(selector->state));
    bench.PauseTiming();
    bool complete = ScannedAll(selector->state, count);
    selector.reset();
    bench.ResumeTiming();
    if (!complete) {
      bench.SkipWithError("the merged scan lost titles");
      break;
    }
  }
}
BENCHMARK(BM_ScanWithCache)->Arg(500)->Unit(benchmark::kMillisecond);

// The FileTable of the 500-file folder, titles and all, for the cache and resume files.
const kv::SharedState& FullTable() {
  static Selector* selector = [] {
    auto* s = new Selector;
    const SongFolder& folder = Folder(kCacheEntries);
    s->state.currentDir = folder.dosDir;
    kv::ScanDirectory(s->state, std::string(kDrive) + folder.dosDir, kv::StatusProgress(s->state));
    // Every fifth file with a per-file command, as option choices leave them.
    for (int i = 0; i < s->state.fileCount; i += 5)
      s->state.fileTable[i].fileCommand = "timidity -A120 -Os ";
    return s;
  }();
  return selector->state;
}

void BM_ReadDirCache(benchmark::State& bench) {
  const kv::SharedState& table = FullTable();
  Selector selector;
  kv::SharedState& state = selector.state;
  state.currentDir = "CACHE\\";
  state.fileCount = table.fileCount;
  std::copy(table.fileTable.begin(), table.fileTable.end(), state.fileTable.begin());
  kv::WriteDirCache(state);
  for (auto _ : bench) {
    kv::ReadDirCache(state);
    if (state.fileCount != kCacheEntries) {
      bench.SkipWithError("the cache did not come back whole");
      break;
    }
  }
  bench.counters["entries"] = state.fileCount;
}
BENCHMARK(BM_ReadDirCache)->Unit(benchmark::kMicrosecond);

// QRXSAVE.DAT as a hand-off leaves it: drive, directory, list position, the table, the jukebox.
std::string ResumeText(const kv::SharedState& table) {
  std::string text = std::string(kDrive) + "\r\n" + "S500\\\r\n" + kv::NumberText(240) + "\r\n" +
                     kv::NumberText(7) + "\r\n" + kv::NumberText(table.fileCount) + "\r\n";
  for (int k = 0; k < table.fileCount; ++k) text += kv::EntryLines(table.fileTable[k]);
  text += kv::NumberText(kResumeJukebox) + "\r\n";
  for (int k = 0; k < kResumeJukebox; ++k)
    text += kv::Fixed(std::string(kDrive) + "S500\\" + kv::TrimRight(table.fileTable[k].name),
                      kv::kJukeboxShownWidth) +
            "\r\n";
  return text;
}

void BM_LoadListingFromResume(benchmark::State& bench) {
  const kv::SharedState& table = FullTable();
  const std::string text = ResumeText(table);
  const std::string resumePath = std::string(kHomeDir) + std::string(kv::kResumeFile);
  Selector selector;
  kv::SharedState& state = selector.state;
  state.currentDir = "S500\\";
  for (auto _ : bench) {
    bench.PauseTiming();
    // LoadResumedListing deletes the file once read, as after every hand-off.
    if (state.dos.WriteFile(resumePath, text) != 0) {
      bench.SkipWithError("cannot write the resume file");
      break;
    }
    state.topIndex = 240;
    state.cursorRow = 7;
    bench.ResumeTiming();
    kv::LoadResumedListing(state);
    if (state.fileCount != kCacheEntries || state.jukeboxCount != kResumeJukebox) {
      bench.SkipWithError("the resume file did not come back whole");
      break;
    }
  }
  bench.counters["entries"] = state.fileCount;
}
BENCHMARK(BM_LoadListingFromResume)->Unit(benchmark::kMicrosecond);

// Naming one listing: every host name converted, and long names given aliases. Range 1 is how
// many of the names share one alias stem (the worst case of ~N numbering).
void BM_AssignDosNames(benchmark::State& bench) {
  const int count = static_cast<int>(bench.range(0));
  const int sameStem = static_cast<int>(bench.range(1));
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[48];
    if (i < sameStem) {
      std::snprintf(name, sizeof name, "Evening melody %03d.mid", i);
    } else {
      std::snprintf(name, sizeof name, "song%04d.mid", i);
    }
    names.push_back(name);
  }
  for (auto _ : bench) benchmark::DoNotOptimize(kv::AssignDosNames(names));
}
BENCHMARK(BM_AssignDosNames)
    ->Args({500, 0})
    ->Args({500, 50})
    ->Args({500, 250})
    ->Args({500, 500})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const kv::FatalError& error) {
    std::fprintf(stderr, "the selector raised error %d\n", error.number);
    status = 1;
  }
  benchmark::Shutdown();
  RemoveTree();
  return status;
}
