#include "analyzer/ReadablePicture.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

struct RowCase {
  std::int32_t frequency;
  std::int32_t sampleRate;
  std::int32_t row;
};

class PlotRowTest : public testing::TestWithParam<RowCase> {};

// Row k of the 512 shows k x rate / 1024 Hz; frequencies beyond the plot give its edges.
TEST_P(PlotRowTest, IsTheBinOfTheFrequency) {
  EXPECT_EQ(PlotRowOfFrequency(GetParam().frequency, GetParam().sampleRate), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotRowTest,
                         testing::Values(RowCase{0, 44100, 0}, RowCase{16760, 44100, 389},
                                         RowCase{22050, 44100, 511}, RowCase{30000, 44100, 511},
                                         RowCase{19004, 48000, 405}, RowCase{10100, 22050, 469},
                                         RowCase{-5, 44100, 0}, RowCase{16000, 0, 511}),
                         [](const testing::TestParamInfo<RowCase>& c) {
                           const std::int32_t f = c.param.frequency;
                           return (f < 0 ? "Minus" : "") + std::to_string(f < 0 ? -f : f) + "HzAt" +
                                  std::to_string(c.param.sampleRate);
                         });

// The faint lines of the bands that fit below half the sample rate, then the cut-off on top,
// then the full picture and its thumbnail.
TEST(LineDrawingGraph, DrawsTheBandsThatFitAndTheCutoffLast) {
  const std::string graph = LineDrawingGraph(16760, 44100);
  EXPECT_TRUE(
      graph.starts_with("[0:v]drawbox=x=(iw-1024)/2:y=ih-185:w=1024:h=1:"
                        "color=white@0.35:t=fill,"))
      << graph;  // 5200 Hz: row 120
  EXPECT_TRUE(
      graph.ends_with("drawbox=x=(iw-1024)/2:y=ih-455:w=1024:h=3:color=0x00FF00:t=fill,"
                      "split[full][small];[small]scale=320:-2:flags=area[thumb]"))
      << graph;
  std::size_t lines = 0;
  for (std::size_t at = graph.find("white@0.35"); at != std::string::npos;
       at = graph.find("white@0.35", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 12U);  // 5200 Hz to 19800 Hz; 22050 Hz is the top of the plot
}

TEST(LineDrawingGraph, LeavesOutWhatItCannotPlace) {
  // A file at 8 kHz shows up to 4 kHz, below the lowest band.
  EXPECT_EQ(LineDrawingGraph(3000, 8000).find("white@0.35"), std::string::npos);
  // No cut-off measured: no cut-off line; no sample rate: no line at all.
  EXPECT_EQ(LineDrawingGraph(-1, 44100).find("0x00FF00"), std::string::npos);
  EXPECT_EQ(LineDrawingGraph(16760, -1),
            "[0:v]split[full][small];[small]scale=320:-2:flags=area[thumb]");
}

}  // namespace
}  // namespace kelvane
