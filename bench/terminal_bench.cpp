// What the user waits for: the real qrx-select started on a pseudo-terminal of our own (which
// answers its queries as xterm does), timed from its start to its first wait for a key, beside
// the least program that reads the same titles (bench/minimal_loop.cpp) and /bin/true started
// the same way; where the time of a restart goes; the bytes the terminal backend sends for the
// first screen and for cursor moves, with a picture in cells or as an image of the kitty graphics
// protocol; and the host calls of a real scan.
//
// The first wait for a key is the last byte the selector writes before it falls quiet: it draws
// the whole screen, then blocks for the key. bench/README.md tells how to run it and what it
// measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/song_folder.h"
#include "platform/host/host_process.h"
#include "platform/host/pseudo_terminal.h"
#include "platform/machine/graphics_memory.h"
#include "platform/machine/machine_state.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Quiet this long after its last byte, the selector waits for a key.
constexpr int kQuietMs = 150;
constexpr int kTimeoutMs = 20000;
constexpr int kListed = 500;

struct Fixture {
  Fixture() {
    std::random_device random;
    root = fs::temp_directory_path() / ("kv-terminal-" + std::to_string(random()));
    fs::create_directories(root / "A" / "TMP");
    fs::create_directories(root / "config");
    folder = kvbench::MakeSongFolder(root / "A", "S500", kListed);
    kvbench::WriteHostFile(root / "config" / "QRX.CFG", kvbench::BenchConfiguration());
    std::string message;
    kv::MachineState machine;
    machine.drives[0] = kv::DriveMapping{(root / "A").string(), false};
    machine.currentDirs[0] = "S500";
    for (const char* name : {"machine", "machine-picture"}) {
      fs::create_directories(root / name);
      kv::SaveMachineState((root / name).string(), machine, message);
    }
    DrawPicture((root / "machine-picture").string());
    // QRXSAVE.DAT as a hand-off leaves it: 500 entries with titles, a jukebox of two.
    resume = "A:\\\r\nS500\\\r\n 240\r\n 7\r\n 500\r\n";
    for (int i = 0; i < kListed; ++i) {
      std::string name = "SONG" + std::to_string(1000 + i);
      resume += " " + name + ".MID \r\nTitle of song number " + std::to_string(i) + "\r\n";
    }
    resume += " 2\r\nA:\\S500\\SONG1000.MID\r\nA:\\S500\\SONG1001.MID\r\n";
    fs::path programs = fs::path(kv::RunningExecutablePath()).parent_path();
    selector = (programs / "qrx-select").string();
    loop = (programs / "minimal_loop").string();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Bands of every colour over the whole page, as a picture leaves it.
  static void DrawPicture(const std::string& machineDir) {
    kv::GraphicsMemory graphics = kv::GraphicsMemory::InDirectory(machineDir);
    for (int y = 0; y < kv::kGraphicsHeight; ++y)
      for (int x = 0; x < kv::kGraphicsWidth; ++x) graphics.SetPixel(x, y, (x / 40 + y / 50) % 16);
    std::string message;
    graphics.Save(message);
  }

  // A machine of its own whose drive A: is this fixture's and whose current folder is `folder`.
  std::string MachineFor(const std::string& folder) const {
    fs::path dir = root / ("machine-" + folder);
    if (!fs::exists(dir)) {
      fs::create_directories(dir);
      kv::MachineState machine;
      machine.drives[0] = kv::DriveMapping{(root / "A").string(), false};
      machine.currentDirs[0] = folder;
      std::string message;
      kv::SaveMachineState(dir.string(), machine, message);
    }
    return dir.string();
  }

  kv::ProgramCall Call(const std::string& program, std::vector<std::string> arguments,
                       bool restart = false, bool picture = false,
                       const std::string& machine = {}) const {
    kv::ProgramCall call;
    call.path = program;
    call.arguments = {program};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.environment = {
        "QRX_MACHINE=" + (!machine.empty()
                              ? machine
                              : (root / (picture ? "machine-picture" : "machine")).string()),
        "TMP=A:\\TMP\\",
        "PATH=/usr/bin:/bin",
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
        "COLORTERM=truecolor"};
    if (restart) call.environment.push_back("QRX=1");
    // The picture a viewer left stays for the selector.
    if (picture) call.environment.push_back("QBGRPNEC=1");
    call.workingDir = (root / "config").string();
    return call;
  }
  kv::ProgramCall SelectorCall(bool restart = false, bool picture = false) const {
    return Call(selector, {"/PKV98", "/C"}, restart, picture);
  }
  void WriteResume() const { kvbench::WriteHostFile(root / "A" / "TMP" / "QRXSAVE.DAT", resume); }

  fs::path root;
  kvbench::SongFolder folder;
  std::string resume;
  std::string selector;
  std::string loop;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

double Ms(kv::PseudoTerminal::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ratio of two figures measured in pairs, each pair in one iteration: the median of the
// pairs' ratios, with the least and the greatest beside it as name_min and name_max.
void ReportRatio(benchmark::State& state, const std::string& name, const std::vector<double>& a,
                 const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  if (ratios.empty()) return;
  state.counters[name] = Median(ratios);
  state.counters[name + "_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters[name + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// One start to its first wait for a key (or to its end, with exitCode, for a program that ends),
// in ms; a negative time when it failed. The terminal answers its queries answerDelayMs late.
double TimeStart(const kv::ProgramCall& call, bool endsByItself, std::string* output = nullptr,
                 int exitCode = 0, int answerDelayMs = 0, double* cpuMs = nullptr) {
  kv::PseudoTerminal terminal;
  terminal.DelayAnswers(answerDelayMs);
  std::string message;
  if (!terminal.Start(call, kRows, kColumns, message)) return -1;
  bool quiet = terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs);
  bool ended = terminal.ended();
  double ms = ended ? Ms(terminal.endedAt() - terminal.started())
                    : Ms(terminal.lastOutput() - terminal.started());
  if (output) *output = terminal.output();
  if (cpuMs) *cpuMs = Ms(terminal.CpuTime());
  kv::ProgramOutcome outcome = terminal.Stop();
  if (!quiet) return -1;
  // The selector must still be waiting; the others must have ended well.
  if (endsByItself != ended) return -1;
  if (endsByItself && (outcome.how != kv::ProgramOutcome::How::kExited || outcome.code != exitCode))
    return -1;
  return ms;
}

// Every start in turn in each iteration, so that all see the machine in the same state. Times are
// medians; the ratios are medians of each iteration's pair.
void BM_StartToFirstKeyWait(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<double> trueMs, loopMs, scanMs, restartMs, cpu[4];
  for (auto _ : state) {
    double c[4] = {};
    double t = TimeStart(f.Call("/bin/true", {}), true, nullptr, 0, 0, &c[0]);
    double l = TimeStart(f.Call(f.loop, {f.folder.hostDir.string()}), true, nullptr, 0, 0, &c[1]);
    std::string screen;
    double s = TimeStart(f.SelectorCall(), false, &screen, 0, 0, &c[2]);
    f.WriteResume();
    double r = TimeStart(f.SelectorCall(true), false, nullptr, 0, 0, &c[3]);
    for (int i = 0; i < 4; ++i) cpu[i].push_back(c[i]);
    if (t < 0 || l < 0 || s < 0 || r < 0 || screen.find("500") == std::string::npos) {
      state.SkipWithError("a program did not start as it should");
      return;
    }
    trueMs.push_back(t);
    loopMs.push_back(l);
    scanMs.push_back(s);
    restartMs.push_back(r);
  }
  state.counters["true_ms"] = Median(trueMs);
  state.counters["loop_ms"] = Median(loopMs);
  state.counters["scan_ms"] = Median(scanMs);
  state.counters["restart_ms"] = Median(restartMs);
  ReportRatio(state, "scan_ratio", scanMs, loopMs);
  ReportRatio(state, "restart_ratio", restartMs, trueMs);
  // The same pairs in time on the processors, which a busy machine does not stretch.
  state.counters["true_cpu_ms"] = Median(cpu[0]);
  state.counters["loop_cpu_ms"] = Median(cpu[1]);
  state.counters["scan_cpu_ms"] = Median(cpu[2]);
  state.counters["restart_cpu_ms"] = Median(cpu[3]);
  ReportRatio(state, "scan_cpu_ratio", cpu[2], cpu[1]);
  ReportRatio(state, "restart_cpu_ratio", cpu[3], cpu[0]);
}
BENCHMARK(BM_StartToFirstKeyWait)->Iterations(40)->Unit(benchmark::kMillisecond);

// What every entry that no table lists adds to a start: the selector started in a folder of 600
// entries and in one of 5000 (500 listed in each, the rest after them in name order), against the
// kernel's listing alone of the same two folders (minimal_loop --entries), all four in turn in
// each iteration. The time of the 4400 extra entries, per entry: medians of the differences.
void BM_CrowdedFolderPerEntry(benchmark::State& state) {
  Fixture& f = TheFixture();
  static const kvbench::SongFolder few =
      kvbench::MakeSongFolder(f.root / "A", "F600", kListed, 600);
  static const kvbench::SongFolder many =
      kvbench::MakeSongFolder(f.root / "A", "F5000", kListed, 5000);
  const std::string fewMachine = f.MachineFor("F600"), manyMachine = f.MachineFor("F5000");
  constexpr double kExtra = 4400;
  std::vector<double> selector, kernel, selectorCpu, kernelCpu;
  for (auto _ : state) {
    double c[4] = {};
    auto start = [&](const std::string& machine, int i) {
      return TimeStart(f.Call(f.selector, {"/PKV98", "/C"}, false, false, machine), false, nullptr,
                       0, 0, &c[i]);
    };
    auto list = [&](const kvbench::SongFolder& folder, int i) {
      return TimeStart(f.Call(f.loop, {"--entries", folder.hostDir.string()}), true, nullptr, 0, 0,
                       &c[i]);
    };
    double s600 = start(fewMachine, 0), k600 = list(few, 1);
    double s5000 = start(manyMachine, 2), k5000 = list(many, 3);
    if (s600 < 0 || k600 < 0 || s5000 < 0 || k5000 < 0) {
      state.SkipWithError("a program did not start as it should");
      return;
    }
    selector.push_back((s5000 - s600) * 1e3 / kExtra);
    kernel.push_back((k5000 - k600) * 1e3 / kExtra);
    selectorCpu.push_back((c[2] - c[0]) * 1e3 / kExtra);
    kernelCpu.push_back((c[3] - c[1]) * 1e3 / kExtra);
  }
  double perEntry = Median(selector), kernelPerEntry = Median(kernel);
  state.counters["us_per_entry"] = perEntry;
  state.counters["kernel_us_per_entry"] = kernelPerEntry;
  state.counters["ratio"] = kernelPerEntry > 0 ? perEntry / kernelPerEntry : 0;
  // In time on the processors, which the other programs of a busy machine do not add to.
  double cpu = Median(selectorCpu), kernelCpuPerEntry = Median(kernelCpu);
  state.counters["cpu_us_per_entry"] = cpu;
  state.counters["kernel_cpu_us_per_entry"] = kernelCpuPerEntry;
  state.counters["cpu_ratio"] = kernelCpuPerEntry > 0 ? cpu / kernelCpuPerEntry : 0;
}
BENCHMARK(BM_CrowdedFolderPerEntry)->Iterations(40)->Unit(benchmark::kMillisecond);

// The most memory the selector holds (VmHWM) once it waits for its first key in a folder of
// 50 000 entries, 500 of them listed.
void BM_PeakMemory(benchmark::State& state) {
  Fixture& f = TheFixture();
  static const kvbench::SongFolder huge =
      kvbench::MakeSongFolder(f.root / "A", "H50000", kListed, 50000);
  const std::string machine = f.MachineFor("H50000");
  double peakKb = 0;
  for (auto _ : state) {
    kv::PseudoTerminal terminal;
    std::string message;
    if (!terminal.Start(f.Call(f.selector, {"/PKV98", "/C"}, false, false, machine), kRows,
                        kColumns, message) ||
        !terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs) || terminal.ended()) {
      state.SkipWithError("the selector did not start");
      return;
    }
    std::ifstream status("/proc/" + std::to_string(terminal.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::stod(line.substr(6));
    terminal.Stop();
  }
  state.counters["peak_mb"] = peakKb / 1024;
}
BENCHMARK(BM_PeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// Where a restart's time goes, each start in turn in every iteration: /bin/true; the restart; the
// restart on a terminal that answers its queries 20 ms late, as one across a network does; and
// the same two starts of each qrx-select that KV_COMPARE_SELECTORS names (separated by colons:
// a build with -DKV_STATIC_RUNTIME=OFF, say, or one of an older tree), as other1_, other2_, ...
void BM_RestartParts(benchmark::State& state) {
  Fixture& f = TheFixture();
  constexpr int kLateMs = 20;
  std::vector<std::string> others;
  if (const char* list = std::getenv("KV_COMPARE_SELECTORS")) {
    std::istringstream paths(list);
    for (std::string path; std::getline(paths, path, ':');)
      if (!path.empty()) others.push_back(path);
  }
  std::vector<std::string> programs = {f.selector};
  programs.insert(programs.end(), others.begin(), others.end());
  double trueMs = 0;
  std::vector<double> restartMs(programs.size()), lateMs(programs.size());
  for (auto _ : state) {
    double t = TimeStart(f.Call("/bin/true", {}), true);
    if (t < 0) {
      state.SkipWithError("/bin/true did not run");
      return;
    }
    trueMs += t;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      f.WriteResume();
      double r = TimeStart(f.Call(programs[i], {"/PKV98", "/C"}, true), false);
      f.WriteResume();
      double l = TimeStart(f.Call(programs[i], {"/PKV98", "/C"}, true), false, nullptr, 0, kLateMs);
      if (r < 0 || l < 0) {
        state.SkipWithError(("did not start as it should: " + programs[i]).c_str());
        return;
      }
      restartMs[i] += r;
      lateMs[i] += l;
    }
  }
  double n = static_cast<double>(state.iterations());
  state.counters["true_ms"] = trueMs / n;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::string name = i == 0 ? "" : "other" + std::to_string(i) + "_";
    state.counters[name + "restart_ms"] = restartMs[i] / n;
    state.counters[name + "restart_late_answers_ms"] = lateMs[i] / n;
    state.counters[name + "restart_ratio"] = restartMs[i] / trueMs;
  }
}
BENCHMARK(BM_RestartParts)->Iterations(20)->Unit(benchmark::kMillisecond);

// The bytes of what a terminal shows, without the control sequences: the text of the cells.
std::size_t TextBytes(const std::string& output) {
  std::size_t text = 0;
  for (std::size_t i = 0; i < output.size();) {
    if (output[i] != '\x1b') {
      ++text;
      ++i;
      continue;
    }
    if (i + 1 < output.size() && output[i + 1] == '[') {  // CSI: parameters, then a final byte
      i += 2;
      while (i < output.size() && (output[i] < 0x40 || output[i] > 0x7E)) ++i;
      ++i;
    } else if (i + 1 < output.size() && output[i + 1] == '_') {  // APC, to its ESC \.
      std::size_t end = output.find("\x1b\\", i + 2);
      i = end == std::string::npos ? output.size() : end + 2;
    } else {
      i += output.compare(i + 1, 1, "(") == 0 ? 3 : 2;  // a character set, or ESC and one byte
    }
  }
  return text;
}

// The bytes of the first screen, of the first cursor move down the full page and, on average,
// of every move down to its last row; with a picture of colour bands on graphics page 0
// (QBGRPNEC keeps it), on a terminal that shows it in cells (libchafa) or, speaking the kitty
// graphics protocol, as an image. KV_SHOW_BYTES=1 writes the bytes of the first move to stderr.
void BM_TerminalBytes(benchmark::State& state) {
  Fixture& f = TheFixture();
  const bool picture = state.range(0) != 0;
  const bool kitty = state.range(1) != 0;
  constexpr int kMoves = 19;  // from the first row of the page to its last
  std::size_t firstScreen = 0, move = 0, moveText = 0, allMoves = 0;
  for (auto _ : state) {
    kv::PseudoTerminal terminal;
    terminal.AnswerKittyGraphics(kitty);
    std::string message;
    if (!terminal.Start(f.SelectorCall(false, picture), kRows, kColumns, message) ||
        !terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs) || terminal.ended()) {
      state.SkipWithError("the selector did not start");
      return;
    }
    firstScreen = terminal.output().size();
    allMoves = 0;
    for (int i = 0; i < kMoves; ++i) {
      terminal.ClearOutput();
      terminal.Send("\x1b[B");
      terminal.ReadUntilQuiet(kQuietMs, kTimeoutMs);
      allMoves += terminal.output().size();
      if (i > 0) continue;
      move = terminal.output().size();
      moveText = TextBytes(terminal.output());
      if (std::getenv("KV_SHOW_BYTES")) std::fwrite(terminal.output().data(), 1, move, stderr);
    }
    terminal.Stop();
  }
  state.counters["first_screen_bytes"] = static_cast<double>(firstScreen);
  state.counters["move_bytes"] = static_cast<double>(move);
  state.counters["move_text_bytes"] = static_cast<double>(moveText);
  state.counters["mean_move_bytes"] = static_cast<double>(allMoves) / kMoves;
}
BENCHMARK(BM_TerminalBytes)
    ->ArgNames({"picture", "kitty"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The call run under a tool (its program first in tool), in the same environment and folder.
kv::ProgramCall Under(kv::ProgramCall call, std::vector<std::string> tool) {
  tool.insert(tool.end(), call.arguments.begin(), call.arguments.end());
  call.path = tool.front();
  call.arguments = std::move(tool);
  return call;
}

// The host calls of one real start with its scan, counted by strace (when it is installed):
// all of the process's calls, from its exec to its first wait for a key, per listed file.
void BM_RealScanHostCalls(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string strace = kv::FindProgram("strace", "/usr/bin:/bin");
  if (strace.empty()) {
    state.SkipWithError("strace is not installed");
    return;
  }
  const std::string summary = (f.root / "strace.txt").string();
  double calls = 0;
  for (auto _ : state) {
    kv::ProgramCall call = Under(f.SelectorCall(), {strace, "-f", "-c", "-o", summary});
    kv::PseudoTerminal terminal;
    std::string message;
    // Traced, the selector may take longer than the quiet time to write its first byte.
    bool drawn = terminal.Start(call, kRows, kColumns, message);
    for (int tries = 0; drawn && tries < 10; ++tries) {
      drawn = terminal.ReadUntilQuiet(300, kTimeoutMs);
      if (!terminal.output().empty() || terminal.ended()) break;
    }
    if (!drawn || terminal.output().empty()) {
      state.SkipWithError("the traced selector did not start");
      return;
    }
    // strace writes its count when the traced program has ended.
    terminal.Stop();
    std::ifstream in(summary);
    std::string line, last;
    while (std::getline(in, line))
      if (line.find("total") != std::string::npos) last = line;
    std::istringstream fields(last);
    double percent = 0, seconds = 0, perCall = 0;
    fields >> percent >> seconds >> perCall >> calls;
  }
  state.counters["calls"] = calls;
  state.counters["calls_per_file"] = calls / kListed;
}
BENCHMARK(BM_RealScanHostCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

// A session of the selector over S500 under valgrind's memcheck: its start with the scan, moves
// down and a page on, the question to end and its yes. Counters: the errors memcheck found and
// the bytes it found lost (definitely, indirectly or possibly), and whether the session ended.
void BM_ValgrindSession(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string valgrind = kv::FindProgram("valgrind", "/usr/bin:/bin");
  if (valgrind.empty()) {
    state.SkipWithError("valgrind is not installed");
    return;
  }
  const std::string log = (f.root / "valgrind.txt").string();
  double errors = -1, lost = 0, ended = 0;
  for (auto _ : state) {
    kv::ProgramCall call =
        Under(f.SelectorCall(), {valgrind, "--leak-check=full", "--log-file=" + log});
    kv::PseudoTerminal terminal;
    std::string message;
    constexpr int kSlowQuietMs = 2000;
    if (!terminal.Start(call, kRows, kColumns, message) ||
        !terminal.ReadUntilQuiet(kSlowQuietMs, 120000)) {
      state.SkipWithError("the selector did not start under valgrind");
      return;
    }
    for (const char* keys : {"\x1b[B", "\x1b[B", "\x1b[6~", "\x1b[A", "\x1b", "Y"}) {
      terminal.Send(keys);
      terminal.ReadUntilQuiet(kSlowQuietMs, 60000);
    }
    ended = terminal.ended() ? 1 : 0;
    terminal.Stop();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      auto number = [&line](std::string_view after) {
        std::size_t at = line.find(after);
        if (at == std::string::npos) return -1.0;
        std::string digits;
        for (char c : line.substr(at + after.size()))
          if (c >= '0' && c <= '9') {
            digits += c;
          } else if (c != ',' && c != ' ') {
            break;
          }
        return digits.empty() ? -1.0 : std::stod(digits);
      };
      if (double n = number("ERROR SUMMARY:"); n >= 0) errors = n;
      for (std::string_view kind : {"definitely lost:", "indirectly lost:", "possibly lost:"})
        if (double n = number(kind); n >= 0) lost += n;
    }
  }
  state.counters["errors"] = errors;
  state.counters["lost_bytes"] = lost;
  state.counters["ended"] = ended;
}
BENCHMARK(BM_ValgrindSession)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
