#include "analyzer/IntensityLevels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace kelvane {
namespace {

constexpr double kRange = 120.0;

// The same pixel of the tool's pictures of sine tones at 0 to -105 dB of full scale: drawn with the
// intensity map (the measured picture's grey) and in plain grey (color=channel:saturation=0, which
// draws the scaled level itself: dB = 120 * (grey / 256 - 1)).
struct SinePixel {
  std::string name;
  std::uint8_t intensityGrey;
  std::uint8_t plainGrey;
};

void PrintTo(const SinePixel& c, std::ostream* os) { *os << c.name; }

class IntensityLevelsTest : public testing::TestWithParam<SinePixel> {};

TEST_P(IntensityLevelsTest, GivesTheLevelThatThePlainGreyPictureShows) {
  const SinePixel& c = GetParam();
  const double plain = kRange * (c.plainGrey / 256.0 - 1);
  // Within the two pictures' own rounding: up to 1.7 dB a grey level at the floor, less above.
  EXPECT_NEAR(IntensityDecibels(kRange)[c.intensityGrey], plain, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    SineTones, IntensityLevelsTest,
    testing::Values(SinePixel{"FullScale", 249, 242}, SinePixel{"Minus10", 236, 227},
                    SinePixel{"Minus20", 204, 206}, SinePixel{"Minus30", 162, 184},
                    SinePixel{"Minus40", 100, 163}, SinePixel{"Minus50", 68, 142},
                    SinePixel{"Minus60", 62, 120}, SinePixel{"Minus70", 55, 99},
                    SinePixel{"Minus80", 48, 78}, SinePixel{"Minus90", 30, 56},
                    SinePixel{"Minus100", 11, 35}, SinePixel{"Minus105", 7, 24}),
    [](const testing::TestParamInfo<SinePixel>& param) { return param.param.name; });

TEST(IntensityLevels, RisesFromTheFloorToFullScaleInSmallSteps) {
  const std::array<double, 256> levels = IntensityDecibels(kRange);
  EXPECT_EQ(levels[0], -kRange);
  // 255 is the luma of 0.996, just under the map's top.
  EXPECT_NEAR(levels[255], 0, 1);
  for (std::size_t grey = 1; grey < levels.size(); ++grey) {
    EXPECT_GT(levels[grey], levels[grey - 1]) << grey;
    EXPECT_LT(levels[grey] - levels[grey - 1], 1.8) << grey;
  }
}

}  // namespace
}  // namespace kelvane
