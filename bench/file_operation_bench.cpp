// How long a move of N marked songs takes once the selector has written its batch: the command
// interpreter runs a COPY and a DEL line per song (each song with one companion), as the
// selector writes them. And how much memory the interpreter takes at most to copy one large
// file. bench/README.md tells how to run it and what it measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "launcher/batch_interpreter.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"
#include "platform/host/host_process.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder that is drive A: (songs in SRC, destination DST) and the working directory.
class MoveFixture {
 public:
  explicit MoveFixture(int songs) : songs_(songs) {
    std::random_device random;
    do {
      root_ = fs::temp_directory_path() / ("kvb" + std::to_string(10000 + random() % 90000));
    } while (!fs::create_directory(root_));
    fs::create_directories(root_ / "config");
    for (int i = 0; i < songs_; ++i) {
      batch_ += "COPY A:\\SRC\\S" + std::to_string(i) + ".* A:\\DST>NUL\r\n";
      deletes_ += "DEL A:\\SRC\\S" + std::to_string(i) + ".*>NUL\r\n";
    }
    batch_ = "@ECHO OFF\r\n" + batch_ + deletes_;
  }
  ~MoveFixture() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Fill() {
    fs::remove_all(root_ / "SRC");
    fs::remove_all(root_ / "DST");
    fs::create_directories(root_ / "SRC");
    fs::create_directories(root_ / "DST");
    const std::string song = kv::MakeMidiFile("Benchmark song");
    for (int i = 0; i < songs_; ++i) {
      std::ofstream(root_ / "SRC" / ("S" + std::to_string(i) + ".MID"), std::ios::binary) << song;
      std::ofstream(root_ / "SRC" / ("S" + std::to_string(i) + ".LYR")) << "words";
    }
  }

  // One run of the batch by a fresh interpreter process's services.
  bool Run() {
    kv::MachineState machine;
    machine.drives[0] = kv::DriveMapping{root_.string(), false};
    kv::DosServices dos(machine, "", (root_ / "config").string());
    kv::Interpreter interpreter;
    interpreter.dos = &dos;
    interpreter.workingDir = (root_ / "config").string();
    interpreter.out = &out_;
    interpreter.err = &out_;
    kv::BatchResult result = kv::RunBatchText(interpreter, batch_);
    return !result.stopped && !result.deleteFailed;
  }

  bool Moved() const { return fs::is_empty(root_ / "SRC"); }

 private:
  int songs_;
  fs::path root_;
  std::string batch_, deletes_;
  std::ostringstream out_;
};

void BM_MoveBatch(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  MoveFixture fixture(songs);
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Fill();
    state.ResumeTiming();
    if (!fixture.Run() || !fixture.Moved()) {
      state.SkipWithError("the move failed");
      return;
    }
  }
}
BENCHMARK(BM_MoveBatch)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// The peak resident memory of qrx-command copying one sparse file of N MB, as GNU time reports
// it for the process it forked and reaped.
void BM_CopyPeakMemory(benchmark::State& state) {
  const auto megabytes = static_cast<uintmax_t>(state.range(0));
  std::random_device random;
  fs::path root;
  do {
    root = fs::temp_directory_path() / ("kvc" + std::to_string(10000 + random() % 90000));
  } while (!fs::create_directory(root));
  fs::create_directories(root / "OUT");
  std::ofstream(root / "BIG.MID", std::ios::binary) << "MThd";
  fs::resize_file(root / "BIG.MID", megabytes << 20);
  const fs::path interpreter = fs::read_symlink("/proc/self/exe").parent_path() / "qrx-command";
  double peakKb = 0;
  for (auto _ : state) {
    kv::ProgramCall call;
    call.path = "/usr/bin/time";
    call.arguments = {
        "time", "-f",   "%M",      "-o", (root / "peak").string(), interpreter.string(),
        "/C",   "COPY", "BIG.MID", "OUT"};
    call.environment = {"PATH=/usr/bin:/bin"};
    call.workingDir = root.string();
    call.inputPath = call.outputPath = "/dev/null";
    kv::ProgramOutcome outcome = kv::RunProgram(call);
    if (outcome.how != kv::ProgramOutcome::How::kExited || outcome.code != 0 ||
        fs::file_size(root / "OUT/BIG.MID") != (megabytes << 20)) {
      state.SkipWithError("the copy failed");
      break;
    }
    std::ifstream(root / "peak") >> peakKb;
    fs::remove(root / "OUT/BIG.MID");
  }
  state.counters["peak_mb"] = peakKb / 1024;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_CopyPeakMemory)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
