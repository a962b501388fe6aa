// kelvane-spectrum's own part of a picture beside its file, on pictures for people rendered by
// the embedded FFmpeg: the BMP made into a picture, the title, lines and labels drawn, the PNG.
// The folder holding the pictures is given in KELVANE_BENCH_PICTURES (bench/run sets it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "analyzer/ReadablePicture.h"
#include "analyzer/SecondOpinion.h"
#include "spectrum/PictureDrawing.h"

namespace {

void DrawPicture(benchmark::State& state, const std::string& name) {
  const char* folder = std::getenv("KELVANE_BENCH_PICTURES");
  const std::string path = std::string(folder != nullptr ? folder : ".") + "/" + name;
  std::ifstream file(path, std::ios::binary);
  const std::string rendered{std::istreambuf_iterator<char>(file), {}};
  kelvane::SecondOpinion opinion;
  opinion.sampleRate = 44100;
  const kelvane::CheckedFile checked{path, 128, 16760, 128, kelvane::MatchState::kMatched, opinion};
  kelvane::ReadablePictures pictures;
  // The process's CPU time, the compression's threads included.
  std::clock_t cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pictures = {};
    pictures.rendered = rendered;
    const std::clock_t start = std::clock();
    state.ResumeTiming();
    kelvane::DrawReadablePictures(checked, pictures, kelvane::Thumbnail::kNone);
    cpu += std::clock() - start;
  }
  if (pictures.picture.empty()) state.SkipWithError(("no picture from " + path).c_str());
  state.counters["cpu_ms"] = benchmark::Counter(1000.0 * static_cast<double>(cpu) / CLOCKS_PER_SEC,
                                                benchmark::Counter::kAvgIterations);
  state.counters["png_bytes"] = static_cast<double>(pictures.picture.size());
}

}  // namespace

// A 5 s and a 4-minute file, pink noise up to 16 kHz, and silence (the legend alone).
BENCHMARK_CAPTURE(DrawPicture, FiveSeconds, std::string("readable-5s.bmp"))->UseRealTime();
BENCHMARK_CAPTURE(DrawPicture, FourMinutes, std::string("readable-240s.bmp"))->UseRealTime();
BENCHMARK_CAPTURE(DrawPicture, Silence, std::string("readable-silent.bmp"))->UseRealTime();

BENCHMARK_MAIN();
