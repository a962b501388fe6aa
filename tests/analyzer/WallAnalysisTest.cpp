#include "analyzer/WallAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "analyzer/FilterGraphs.h"
#include "analyzer/IntensityLevels.h"
#include "tests/support/Bitmap.h"

namespace kelvane {
namespace {

constexpr std::int32_t kColumns = kMeasuredColumns;
constexpr std::int32_t kRows = kMeasuredRows;
constexpr double kSilent = -120.0;

// A level (dB of full scale) for a column and a frequency.
using Profile = std::function<double(std::int32_t column, double hertz)>;

// The grey level of the measured picture nearest a level in dB.
std::uint8_t Grey(double decibels) {
  static const std::array<double, 256> levels = IntensityDecibels(-kSilent);
  const auto* nearest = std::min_element(levels.begin(), levels.end(), [decibels](double a, double b) {
    return std::abs(a - decibels) < std::abs(b - decibels);
  });
  return static_cast<std::uint8_t>(nearest - levels.begin());
}

// The measured picture of audio with that profile: the intensity map's grey over 120 dB.
std::string Rendered(const Profile& profile, std::int32_t sampleRate) {
  test::Bitmap picture = test::Bitmap::Filled(kColumns, kRows, 0);
  for (std::int32_t row = 0; row < kRows; ++row) {
    const double hertz = (row + 0.5) * sampleRate / 2.0 / kRows;
    for (std::int32_t column = 0; column < kColumns; ++column) {
      picture.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
          Grey(profile(column, hertz));
    }
  }
  return picture.Encode();
}

WallMeasurement Measure(const std::string& bitmap, std::int32_t sampleRate,
                        const WallReading& reading = {}) {
  return MeasureWall(std::span(reinterpret_cast<const std::uint8_t*>(bitmap.data()), bitmap.size()),
                     sampleRate, reading);
}

// Music at -40 dB that a lowpass cuts at `cutoff`, with a small ripple so that no two rows are
// alike.
Profile Lowpassed(double cutoff) {
  return [cutoff](std::int32_t column, double hertz) {
    return hertz < cutoff ? -40.0 + 2 * std::sin(hertz / 37.0 + column) : kSilent;
  };
}

struct WallCase {
  std::string name;
  Profile profile;
  std::int32_t sampleRate;
  bool variableRate;
  std::int32_t wall;  // Hz, -1 for none
  double share;
};

void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class WallAnalysisTest : public testing::TestWithParam<WallCase> {};

TEST_P(WallAnalysisTest, FindsTheWallThatRecurs) {
  const WallCase& c = GetParam();
  const WallMeasurement measured =
      Measure(Rendered(c.profile, c.sampleRate), c.sampleRate, {.variableRate = c.variableRate});
  ASSERT_TRUE(measured.read);
  EXPECT_EQ(measured.audibleShare, 1.0);
  if (c.wall < 0) {
    EXPECT_EQ(measured.wall, -1);
    return;
  }
  // On the fine grid: within 100 Hz, and deep.
  EXPECT_NEAR(measured.wall, c.wall, 100);
  EXPECT_GE(measured.depth, 20.0);
  EXPECT_NEAR(measured.share, c.share, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WallAnalysisTest,
    testing::Values(
        WallCase{"LowpassAt16k", Lowpassed(16000), 44100, false, 16000, 1.0},
        WallCase{"LowpassAt19k5", Lowpassed(19500), 44100, false, 19500, 1.0},
        WallCase{"LowpassAt8kOf22k05", Lowpassed(8000), 22050, false, 8000, 1.0},
        WallCase{"LowpassAt14kOf48k", Lowpassed(14000), 48000, false, 14000, 1.0},
        // A quiet top end: 8 dB less for every kilohertz, never a wall.
        WallCase{"GradualFade",
                 [](std::int32_t, double hertz) { return -40.0 - 8.0 * hertz / 1000.0; }, 44100,
                 false, -1, 0},
        // A notch with music above it again is no lowpass.
        WallCase{"NotchWithMusicAbove",
                 [](std::int32_t, double hertz) {
                   return hertz > 9000 && hertz < 9600 ? -100.0 : -40.0;
                 },
                 44100, false, -1, 0},
        // Where music ends moves from stretch to stretch: a quarter of the time at 12 kHz, the
        // rest at 20 kHz. The 20 kHz wall is the one that recurs.
        WallCase{"EndMovesWithTheMusic",
                 [](std::int32_t column, double hertz) {
                   return Lowpassed(column < 15 ? 12000 : 20000)(column, hertz);
                 },
                 44100, false, 20000, 1.0},
        // LAME's VBR step near 16 kHz, 25 dB down, with music above it up to its lowpass.
        WallCase{"VariableRateStepPassedOver",
                 [](std::int32_t column, double hertz) {
                   if (hertz >= 19000) return kSilent;
                   return Lowpassed(16000)(column, hertz) > kSilent ? -40.0 : -65.0;
                 },
                 44100, true, 19000, 1.0},
        WallCase{"TheSameStepInAConstantRateFileIsAWall",
                 [](std::int32_t column, double hertz) {
                   if (hertz >= 19000) return kSilent;
                   return Lowpassed(16000)(column, hertz) > kSilent ? -40.0 : -65.0;
                 },
                 44100, false, 16000, 1.0}),
    [](const testing::TestParamInfo<WallCase>& param) { return param.param.name; });

TEST(WallAnalysis, CountsOnlyTheStretchesThatCouldShowTheWall) {
  // A third of the stretches are quiet above 8 kHz (a drop there that does not recur), and so
  // could not show the lowpass at 15 kHz; the other two thirds show it: the share is that of
  // those that could.
  const Profile profile = [](std::int32_t column, double hertz) {
    if (hertz >= 15000) return kSilent;
    if (column % 3 == 0 && hertz > 8000) return kSilent;
    return -40.0;
  };
  const WallMeasurement measured = Measure(Rendered(profile, 44100), 44100);
  EXPECT_NEAR(measured.wall, 15000, 100);
  EXPECT_NEAR(measured.share, 1.0, 0.02);
}

TEST(WallAnalysis, SilenceHoldsNoMusic) {
  const WallMeasurement measured =
      Measure(Rendered([](std::int32_t, double) { return kSilent; }, 44100), 44100);
  EXPECT_TRUE(measured.read);
  EXPECT_EQ(measured.audibleShare, 0);
  EXPECT_EQ(measured.top, -1);
  EXPECT_EQ(measured.wall, -1);
}

TEST(WallAnalysis, FindsTheTopOfQuietMusicAndTheShareOfTimeThatHoldsIt) {
  const WallMeasurement measured =
      Measure(Rendered([](std::int32_t column,
                          double hertz) { return column < 45 && hertz < 6000 ? -90.0 : kSilent; },
                       44100),
              44100);
  EXPECT_EQ(measured.audibleShare, 0.75);
  EXPECT_NEAR(measured.top, 6000, 50);
}

TEST(WallAnalysis, RefusesWhatIsNoGreyPicture) {
  const std::string good = Rendered(Lowpassed(16000), 44100);
  std::string colour = good;
  colour[28] = 24;
  const std::string truncated = good.substr(0, good.size() / 2);
  test::Bitmap empty = test::Bitmap::Filled(0, 0, 0);
  // Another size, however well formed, is not the picture the graph asked for.
  const std::string wider = test::Bitmap::Filled(kColumns * 4, kRows, 200).Encode();
  const std::string lower = test::Bitmap::Filled(kColumns, kRows / 2, 200).Encode();
  for (const std::string& bitmap : {std::string("not a picture"), colour, truncated, empty.Encode(),
                                    wider, lower, std::string()}) {
    EXPECT_FALSE(Measure(bitmap, 44100).read);
  }
  EXPECT_FALSE(Measure(good, 0).read);
}

// Integer samples: quiet high notes that a source's lowpass dropped onto the samples' noise floor
// (16 bits: under the picture's own floor), 14 dB below them, or that fade into it.
TEST(WallAnalysis, TakesAShallowEdgeOntoTheNoiseFloorOfIntegerSamples) {
  static constexpr double kNoiseFloor = kSilent;
  // The music falls gently from -73 dB at 300 Hz to -106 dB at 16.7 kHz.
  const auto music = [](std::int32_t column, double hertz) {
    return -73.0 - (hertz - 300) * 33 / 16400 + std::sin(hertz / 37.0 + column) / 2;
  };
  const Profile onTheFloor = [music](std::int32_t column, double hertz) {
    return hertz < 16700 ? music(column, hertz) : kNoiseFloor;
  };
  const Profile fading = [music](std::int32_t column, double hertz) {
    return std::max(kNoiseFloor, music(column, hertz) - std::max(0.0, hertz - 14000) / 200);
  };
  const std::string lowpassed = Rendered(onTheFloor, 44100);
  const WallMeasurement quantized = Measure(lowpassed, 44100, {.integerSamples = true});
  EXPECT_NEAR(quantized.wall, 16700, 100);
  EXPECT_GE(quantized.share, kRecurringShare);
  // Decoded as floating point (MP3), such a shallow edge is the music's own.
  EXPECT_EQ(Measure(lowpassed, 44100).wall, -1);
  EXPECT_EQ(Measure(Rendered(fading, 44100), 44100, {.integerSamples = true}).wall, -1);
}

// Opus after a lossy source: its noise fills the source's empty band in three stretches of four,
// 8 dB under the music; its own lowpass at 20 kHz shows in all of them.
TEST(WallAnalysis, TakesTheLowestLongTermWallUnderNoiseFilling) {
  const Profile filled = [](std::int32_t column, double hertz) {
    const double music = -50.0 - (hertz - 300) * 33 / 16400 + std::sin(hertz / 37.0 + column) / 2;
    if (hertz < 16700) return music;
    if (hertz >= 20000) return kSilent;
    return column % 4 == 0 ? kSilent : -91.0;
  };
  const std::string picture = Rendered(filled, 48000);
  const WallMeasurement opus = Measure(picture, 48000, {.noiseFilled = true});
  EXPECT_NEAR(opus.wall, 16700, 100);
  EXPECT_LT(opus.share, kRecurringShare);
  EXPECT_NEAR(Measure(picture, 48000).wall, 20000, 100);
}

}  // namespace
}  // namespace kelvane
