// The picture reader on real pictures rendered by the embedded FFmpeg. The folder holding them
// is given in KELVANE_BENCH_PICTURES (bench/run sets it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "analyzer/SpectrumPicture.h"

namespace {

void AnalyzePicture(benchmark::State& state, const std::string& name) {
  const char* folder = std::getenv("KELVANE_BENCH_PICTURES");
  const std::string path = std::string(folder != nullptr ? folder : ".") + "/" + name;
  std::int32_t row = 0;
  for (auto _ : state) {
    row = kelvane::AnalyzeSpectrumFile(path, 40, 0.9F);
    benchmark::DoNotOptimize(row);
  }
  if (row < 0) state.SkipWithError(("no picture at " + path).c_str());
  state.counters["row"] = row;
}

}  // namespace

// Silence: the bottom row is already dark, the scan stops at once.
BENCHMARK_CAPTURE(AnalyzePicture, EarlyCutoff, std::string("silent-128.bmp"));
// 128 kbit/s: about three quarters of the picture is read.
BENCHMARK_CAPTURE(AnalyzePicture, CutoffAt128k, std::string("genuine-128.bmp"));
// 320 kbit/s: almost the whole picture is read.
BENCHMARK_CAPTURE(AnalyzePicture, LateCutoff, std::string("genuine-320.bmp"));

BENCHMARK_MAIN();
