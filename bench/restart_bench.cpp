// How long the selector takes to come back after a play: a whole process start, from exec to the
// first page drawn with a 500-entry resume file, beside the start of a trivial process
// (/bin/true) measured in the same run. The target is at most ten times the trivial start. The
// same start with options E and V also reads the settings record and puts the graphics copy of
// 128 KB back from expanded memory.
//
// Run: build/restart_bench (it finds restart_probe next to itself).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "launcher/default_config.h"
#include "launcher/demo_files.h"
#include "platform/host/host_process.h"
#include "platform/machine/expanded_memory.h"
#include "platform/machine/machine_files.h"
#include "platform/machine/machine_state.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  Fixture() {
    std::random_device random;
    root = fs::temp_directory_path() / ("kv-restart-" + std::to_string(random()));
    fs::create_directories(root / "config");
    fs::create_directories(root / "music");
    fs::create_directories(root / "state");
    fs::create_directories(root / "machine");
    std::string message;
    kv::WriteDemoTree(root / "demo", message);
    std::ofstream(root / "config/QRX.CFG", std::ios::binary) << kv::DefaultConfiguration();
    kv::MachineState machine;
    machine.drives[0] = kv::DriveMapping{root.string(), false};
    machine.currentDirs[0] = "MUSIC";
    kv::SaveMachineState((root / "machine").string(), machine, message);
    // Options E and V, with the handles a hand-off leaves: the settings record and the planes.
    fs::create_directories(root / "config-ev");
    fs::create_directories(root / "machine-ev");
    fs::copy_file(root / "config/QRX.CFG", root / "config-ev/QRX.CFG");
    std::ofstream(root / "config-ev/QRX.CFG", std::ios::app)
        << "*QRXOPT\r\nE+\r\nV+\r\n*QRXOPT_END\r\n";
    kv::SaveMachineState((root / "machine-ev").string(), machine, message);
    kv::EmsImage ems;
    int number = 1;
    for (auto [name, pages] :
         {std::pair<std::string, int>{"QRX", 1}, {"QRXVRAM1", 6}, {"QRXVRAM2", 2}}) {
      kv::EmsImage::Handle h;
      h.number = static_cast<uint16_t>(number++);
      std::copy(name.begin(), name.end(), h.name.begin());
      // Every extension shown and bound to player 1; planes of a pattern.
      h.memory.assign(static_cast<std::size_t>(pages) * kv::kEmsPageBytes, pages == 1 ? 1 : 0x55);
      ems.handles.push_back(h);
    }
    handOffEms = kv::EmsImageBytes(ems);
    // 500 entries with titles, as a hand-off writes them.
    resume = "A:\\\r\nMUSIC\\\r\n 240\r\n 7\r\n 500\r\n";
    for (int i = 0; i < 500; ++i) {
      std::string name = "SONG" + std::to_string(1000 + i);
      resume += " " + name + ".MID \r\nTitle of song number " + std::to_string(i) + "\r\n";
    }
    resume += " 2\r\nA:\\MUSIC\\SONG1000.MID\r\nA:\\MUSIC\\SONG1001.MID\r\n";
    probe = (fs::path(kv::RunningExecutablePath()).parent_path() / "restart_probe").string();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  kv::ProgramCall Call(const std::string& program, bool expanded = false) const {
    kv::ProgramCall call;
    call.path = program;
    call.arguments = {program};
    call.environment = {"QRX_MACHINE=" + (root / (expanded ? "machine-ev" : "machine")).string(),
                        "TMP=A:\\STATE\\", "PATH=/usr/bin:/bin"};
    if (expanded) call.environment.push_back("QRX=2");
    call.workingDir = (root / (expanded ? "config-ev" : "config")).string();
    call.role = kv::ChildRole::kSelector;
    return call;
  }

  fs::path root;
  std::string resume;
  std::string handOffEms;
  std::string probe;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_TrivialProcessStart(benchmark::State& state) {
  auto call = TheFixture().Call("/bin/true");
  for (auto _ : state) {
    auto outcome = kv::RunProgram(call);
    if (outcome.how != kv::ProgramOutcome::How::kExited) state.SkipWithError("/bin/true failed");
  }
}
BENCHMARK(BM_TrivialProcessStart)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SelectorRestartWith500Entries(benchmark::State& state) {
  Fixture& f = TheFixture();
  auto call = f.Call(f.probe);
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(f.root / "state" / "QRXSAVE.DAT", std::ios::binary) << f.resume;
    state.ResumeTiming();
    auto outcome = kv::RunProgram(call);
    if (outcome.how != kv::ProgramOutcome::How::kExited || outcome.code != 0)
      state.SkipWithError("the probe did not draw its page");
  }
}
BENCHMARK(BM_SelectorRestartWith500Entries)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SelectorRestartRestoringGraphics(benchmark::State& state) {
  Fixture& f = TheFixture();
  auto call = f.Call(f.probe, true);
  std::string message;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(f.root / "state" / "QRXSAVE.DAT", std::ios::binary) << f.resume;
    kv::WriteMachineFile((f.root / "machine-ev").string(), kv::kEmsFile, f.handOffEms, message);
    state.ResumeTiming();
    auto outcome = kv::RunProgram(call);
    if (outcome.how != kv::ProgramOutcome::How::kExited || outcome.code != 0)
      state.SkipWithError("the probe did not draw its page");
  }
}
BENCHMARK(BM_SelectorRestartRestoringGraphics)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
