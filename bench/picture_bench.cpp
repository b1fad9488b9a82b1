// How long a full-screen picture takes to decode: 640 x 400 MAG and PI files in 16 and 256
// colours, made by our encoders from the demo's pictures (a dithered night and a sunset), and a
// 256-colour noise picture as the worst case of PI's colour tables. Beside them the steps after
// decoding (the reduction to 16 colours and the placing on the screen) and the whole qrx-view
// program converting a picture to PNG. The target is under 20 ms a decode. Last, the picture on
// the graphics page encoded as sixels for a terminal of sixel graphics: the whole page at 8 x 16
// pixels a cell (its 640 x 400 pixels), a band of one row as a change over it costs, and the
// page at 10 x 20 a cell; the target is under 20 ms for the page.
//
// Run: build/picture_bench (it finds qrx-view next to itself).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "launcher/demo_files.h"
#include "platform/host/host_process.h"
#include "platform/machine/graphics_memory.h"
#include "platform/terminal/terminal_picture.h"
#include "viewer/mag_decoder.h"
#include "viewer/pi_decoder.h"
#include "viewer/picture.h"
#include "viewer/picture_encoders.h"

namespace {

namespace fs = std::filesystem;

kv::Picture Noise256() {
  kv::Picture p = kv::DrawSunset();
  std::mt19937 random(98);
  for (uint8_t& index : p.pixels) index = static_cast<uint8_t>(random());
  return p;
}

const kv::Picture& Night() {
  static const kv::Picture picture = kv::DrawMoonlitNight();
  return picture;
}

const kv::Picture& Sunset() {
  static const kv::Picture picture = kv::DrawSunset();
  return picture;
}

const kv::Picture& Noise() {
  static const kv::Picture picture = Noise256();
  return picture;
}

template <typename Decode>
void TimeDecode(benchmark::State& state, const std::string& file, Decode decode) {
  kv::Picture picture;
  std::string message;
  for (auto _ : state) {
    if (!decode(file, picture, message)) state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024;
}

void BM_DecodeMag16(benchmark::State& state) {
  TimeDecode(state, kv::EncodeMag(Night(), "night"), kv::DecodeMag);
}
void BM_DecodeMag256(benchmark::State& state) {
  TimeDecode(state, kv::EncodeMag(Sunset(), "sunset"), kv::DecodeMag);
}
void BM_DecodePi16(benchmark::State& state) {
  TimeDecode(state, kv::EncodePi(Night(), "night"), kv::DecodePi);
}
void BM_DecodePi256(benchmark::State& state) {
  TimeDecode(state, kv::EncodePi(Sunset(), "sunset"), kv::DecodePi);
}
void BM_DecodePiNoise256(benchmark::State& state) {
  TimeDecode(state, kv::EncodePi(Noise(), "noise"), kv::DecodePi);
}

void BM_PlaceOnScreen16(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kv::PlaceOnScreen(Night()).pixels.data());
}
void BM_PlaceOnScreen256(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kv::PlaceOnScreen(Sunset()).pixels.data());
}

// The program from its start to its end: read, decode, reduce, write the PNG.
void BM_QrxViewPng256(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("kv-picture-" + std::to_string(std::random_device{}()));
  fs::create_directories(root);
  std::ofstream(root / "SUNSET.MAG", std::ios::binary) << kv::EncodeMag(Sunset(), "sunset");
  kv::ProgramCall call;
  call.path = (fs::path(kv::RunningExecutablePath()).parent_path() / "qrx-view").string();
  call.arguments = {"qrx-view", "--png", "out.png", "SUNSET.MAG"};
  call.workingDir = root.string();
  for (auto _ : state) {
    const kv::ProgramOutcome outcome = kv::RunProgram(call);
    if (outcome.how != kv::ProgramOutcome::How::kExited || outcome.code != 0)
      state.SkipWithError(kv::DescribeOutcome(outcome).c_str());
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// The night on graphics page 0 in its palette, as the viewer leaves it, as the terminal's pixels.
const std::vector<uint8_t>& NightPage() {
  static const std::vector<uint8_t> rgb = [] {
    kv::GraphicsMemory graphics;
    const kv::ScreenImage image = kv::PlaceOnScreen(Night());
    for (int c = 0; c < kv::kHardwareColours; ++c) {
      graphics.WritePort(kv::kPortPaletteSelect, c);
      graphics.WritePort(kv::kPortPaletteRed, image.palette[c].red);
      graphics.WritePort(kv::kPortPaletteGreen, image.palette[c].green);
      graphics.WritePort(kv::kPortPaletteBlue, image.palette[c].blue);
    }
    for (int y = 0; y < kv::kGraphicsHeight; ++y)
      for (int x = 0; x < kv::kGraphicsWidth; ++x)
        graphics.SetPixel(x, y, image.pixels[static_cast<std::size_t>(y) * kv::kGraphicsWidth + x]);
    return kv::PageRgb(graphics, 0);
  }();
  return rgb;
}

void TimeSixels(benchmark::State& state, int rows, int cellWidth, int cellHeight) {
  if (!kv::SixelsAvailable()) {
    state.SkipWithError("libchafa cannot write sixels");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string sixels = kv::SixelBand(NightPage(), 0, rows, cellWidth, cellHeight, false);
    bytes = sixels.size();
    benchmark::DoNotOptimize(sixels.data());
  }
  state.counters["kb"] = static_cast<double>(bytes) / 1024;
}

void BM_SixelPage(benchmark::State& state) {
  TimeSixels(state, kv::kScreenRows, 8, 16);
}
void BM_SixelRow(benchmark::State& state) {
  TimeSixels(state, 1, 8, 16);
}
void BM_SixelPage10x20(benchmark::State& state) {
  TimeSixels(state, kv::kScreenRows, 10, 20);
}

BENCHMARK(BM_DecodeMag16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMag256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePi16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePi256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePiNoise256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceOnScreen16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceOnScreen256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QrxViewPng256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixelPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixelRow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixelPage10x20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
