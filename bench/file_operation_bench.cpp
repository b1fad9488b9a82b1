// How long a move of N marked songs takes once the selector has written its batch: the command
// interpreter runs a COPY and a DEL line per song (each song with one companion), as the
// selector writes them. bench/README.md tells how to run it and what it measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "launcher/batch_interpreter.h"
#include "launcher/demo_files.h"
#include "platform/dos/dos_services.h"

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

}  // namespace

BENCHMARK_MAIN();
