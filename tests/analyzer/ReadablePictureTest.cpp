/*
 * Checks which of the plot's 512 rows shows a frequency at a given sample rate, counting from row
 * 0 at 0 Hz.
 */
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

// Fractions are dropped: 16760 x 1024 / 44100 = 389.2 gives row 389. Half the sample rate would be
// row 512, so it is held to 511, and a sample rate of 0 gives 511 too.
INSTANTIATE_TEST_SUITE_P(Cases, PlotRowTest,
                         testing::Values(RowCase{0, 44100, 0}, RowCase{16760, 44100, 389},
                                         RowCase{22050, 44100, 511}, RowCase{30000, 44100, 511},
                                         RowCase{19004, 48000, 405}, RowCase{10100, 22050, 469},
                                         RowCase{-5, 44100, 0}, RowCase{16000, 0, 511}),
                         [](const testing::TestParamInfo<RowCase>& c) {
                           // Test names cannot hold a minus sign, so -5 becomes "Minus5HzAt44100".
                           const std::int32_t f = c.param.frequency;
                           return (f < 0 ? "Minus" : "") + std::to_string(f < 0 ? -f : f) + "HzAt" +
                                  std::to_string(c.param.sampleRate);
                         });

}  // namespace
}  // namespace kelvane
