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

#include "catalogue/dir_cache.h"
#include "catalogue/scan.h"
#include "catalogue/title_reader.h"
#include "config/configuration.h"
#include "frame/error_trap.h"
#include "frame/shared_state.h"
#include "frame/text_util.h"
#include "launcher/demo_files.h"
#include "platform/dos_names.h"
#include "platform/dos_services.h"
#include "platform/graphics_memory.h"
#include "platform/key_input.h"
#include "platform/text_screen.h"

namespace {

namespace fs = std::filesystem;

// Six players' worth of formats, and two companion types whose files sit beside some songs.
std::string Configuration() {
  kv::SampleConfiguration configuration;
  configuration.comment.clear();
  configuration.exec = {".MID=1", ".RCP=1", ".SNG=1", ".SEQ=1", ".MAG=2", ".PI =2"};
  configuration.companions = {".LYR=1 +", ".PCM=1 *"};
  configuration.qrxOpt = {"S1"};
  return configuration.Text();
}

constexpr int kCacheEntries = 500;
constexpr int kResumeJukebox = 20;
constexpr std::string_view kDrive = "A:\\";
constexpr std::string_view kHomeDir = "A:\\TMP\\";

// Shift JIS words for the titles, so that they are as long and as mixed as real ones.
constexpr std::string_view kTitleWords[] = {
    "\x8f\x74\x82\xcc\x8a\x43",                  // 春の海
    "\x82\xb3\x82\xad\x82\xe7",                  // さくら
    "\x95\x78\x8e\x6d\x8e\x52",                  // 富士山
    "\x96\xe9\x82\xcc\x89\xcc",                  // 夜の歌
    "\x8d\xd5\x82\xe8\x83\x5c\x83\x93\x83\x4f",  // 祭りソング
    "Overture",
    "Nocturne",
    "Rondo",
    "Etude",
    "Ballad",
    "Waltz",
};

// Long host names that have no 8.3 form and get ~N aliases.
constexpr std::string_view kLongStems[] = {"Evening melody", "Winter song", "Theme from the hill",
                                           "Old picture of the bay"};

struct Format {
  std::string_view extension;  // host spelling
  std::string (*make)(std::string_view title);
};

std::string MidiWithTitle(std::string_view title) {
  return kv::MakeMidiFile(title);
}
std::string PiWithComment(std::string_view comment) {
  return kv::MakePiFile(comment);
}

constexpr Format kFormats[] = {
    {"mid", MidiWithTitle}, {"rcp", kv::MakeRcpFile}, {"mag", kv::MakeMagFile},
    {"pi", PiWithComment},  {"sng", kv::MakeSngFile}, {"seq", kv::MakeSeqFile},
};

std::string TitleFor(int i, std::mt19937& random) {
  std::string title;
  int words = 1 + static_cast<int>(random() % 5);
  for (int w = 0; w < words; ++w) {
    if (!title.empty()) title += ' ';
    title += kTitleWords[random() % std::size(kTitleWords)];
  }
  title += " No." + std::to_string(i + 1);
  return title.substr(0, 60);
}

void WriteHostFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A folder of `count` listed files of mixed formats, companions beside some of them, and a few
// entries that the scan passes over.
struct SongFolder {
  std::string dosDir;                   // "S500\"
  std::vector<std::string> listedHost;  // host paths of the listed files
};

SongFolder MakeSongFolder(const fs::path& drive, const std::string& name, int count) {
  SongFolder folder{name + "\\", {}};
  fs::path dir = drive / name;
  fs::create_directories(dir / "more");
  std::mt19937 random(static_cast<unsigned>(count));
  for (int i = 0; i < count; ++i) {
    const Format& format = kFormats[i % std::size(kFormats)];
    std::string base;
    bool longName = i % 9 == 4;
    if (longName) {
      base = std::string(kLongStems[i % std::size(kLongStems)]) + " " + std::to_string(i);
    } else {
      char stem[16];
      std::snprintf(stem, sizeof stem, i % 2 ? "song%04d" : "TUNE%04d", i);
      base = stem;
    }
    fs::path file = dir / (base + "." + std::string(format.extension));
    WriteHostFile(file, format.make(TitleFor(i, random)));
    folder.listedHost.push_back(file.string());
    if (!longName && i % 10 == 0) WriteHostFile(dir / (base + ".lyr"), "lyrics\r\n");
    if (!longName && i % 25 == 0) WriteHostFile(dir / (base + ".pcm"), std::string(512, '\x80'));
  }
  WriteHostFile(dir / "readme.txt", "not listed\r\n");
  WriteHostFile(dir / "notes.doc", std::string(400, 'n'));
  WriteHostFile(dir / "empty.mid", "");
  return folder;
}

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

// The folder of `count` listed files named prefix + count ("S500"), made on first use.
const SongFolder& Folder(int count, std::string_view prefix = "S") {
  BenchTree& tree = Tree();
  std::string name = std::string(prefix) + std::to_string(count);
  auto found = tree.folders.find(name);
  if (found == tree.folders.end())
    found = tree.folders.emplace(name, MakeSongFolder(tree.root / "A", name, count)).first;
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
    kv::ParseConfiguration(state, Configuration());
    state.currentDrive = std::string(kDrive);
    state.homeDir = std::string(kHomeDir);
  }
};

// What the least program does for the same titles: open each file, read 852 bytes, close.
std::size_t OpenAndRead(const std::vector<std::string>& paths) {
  char buffer[kv::kTitleReadBytes];
  std::size_t total = 0;
  for (const auto& path : paths) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) continue;
    total += std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
  }
  return total;
}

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
    benchmark::DoNotOptimize(OpenAndRead(folder.listedHost));
    loopSeconds += Seconds(std::chrono::steady_clock::now() - loopStart);
    bench.ResumeTiming();

    auto scanStart = std::chrono::steady_clock::now();
    kv::ScanDirectory(selector->state, path);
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
    kv::ScanDirectory(selector.state, path);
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
    kv::ScanDirectory(selector.state, path);
    kv::WriteDirCache(selector.state);
  }
  for (auto _ : bench) {
    bench.PauseTiming();
    auto selector = std::make_unique<Selector>();
    selector->state.currentDir = folder.dosDir;
    bench.ResumeTiming();
    kv::ScanDirectory(selector->state, path);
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
    kv::ScanDirectory(s->state, std::string(kDrive) + folder.dosDir);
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
    // LoadListing deletes the file once read, as after every hand-off.
    if (state.dos.WriteFile(resumePath, text) != 0) {
      bench.SkipWithError("cannot write the resume file");
      break;
    }
    state.topIndex = 240;
    state.cursorRow = 7;
    bench.ResumeTiming();
    kv::LoadListing(state);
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
