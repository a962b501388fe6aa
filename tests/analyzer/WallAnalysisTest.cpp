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
  const auto* nearest = std::min_element(
      levels.begin(), levels.end(),
      [decibels](double a, double b) { return std::abs(a - decibels) < std::abs(b - decibels); });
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

// Quiet high notes that a lowpass dropped onto the picture's floor (under which the decoders' own
// floors lie, 16-bit samples' too), 14 dB below them, or that fade into it; and a step of 14 dB
// with music above it again.
TEST(WallAnalysis, TakesAShallowEdgeOntoThePicturesFloor) {
  // The music falls gently from -73 dB at 300 Hz to -106 dB at 16.7 kHz.
  const auto music = [](std::int32_t column, double hertz) {
    return -73.0 - (hertz - 300) * 33 / 16400 + std::sin(hertz / 37.0 + column) / 2;
  };
  const Profile onTheFloor = [music](std::int32_t column, double hertz) {
    return hertz < 16700 ? music(column, hertz) : kSilent;
  };
  const Profile fading = [music](std::int32_t column, double hertz) {
    return std::max(kSilent, music(column, hertz) - std::max(0.0, hertz - 14000) / 200);
  };
  const Profile step = [music](std::int32_t column, double hertz) {
    return hertz < 16700 ? music(column, hertz) + 20 : hertz < 19000 ? -100.0 : kSilent;
  };
  const WallMeasurement lowpassed = Measure(Rendered(onTheFloor, 44100), 44100);
  EXPECT_NEAR(lowpassed.wall, 16700, 100);
  EXPECT_GE(lowpassed.share, kRecurringShare);
  EXPECT_EQ(Measure(Rendered(fading, 44100), 44100).wall, -1);
  // The step is no wall; the edge at 19 kHz onto the floor is.
  EXPECT_NEAR(Measure(Rendered(step, 44100), 44100).wall, 19000, 100);
}

// A lossy source's decoded 16-bit noise, flat at -110 dB, lies above its lowpass at 16.7 kHz, 16
// dB under the music there, up to the file's own lowpass at 19.4 kHz: the edge onto it is the
// source's wall. A level that goes on falling there is no such floor; a flat shelf far above the
// floor is none either (TakesAShallowEdgeOntoThePicturesFloor's step).
TEST(WallAnalysis, TakesAShallowEdgeOntoASourcesFlatFloor) {
  const auto withAbove = [](double slope) -> Profile {
    return [slope](std::int32_t column, double hertz) {
      if (hertz >= 19400) return kSilent;
      if (hertz >= 16700) return -110.0 - (hertz - 16700) * slope / 1000;
      return -60.0 - (hertz - 300) * 34 / 16400 + std::sin(hertz / 37.0 + column) / 2;
    };
  };
  const WallMeasurement flat = Measure(Rendered(withAbove(0), 44100), 44100);
  EXPECT_NEAR(flat.wall, 16700, 100);
  EXPECT_LT(flat.depth, 20.0);
  EXPECT_GE(flat.share, kRecurringShare);
  EXPECT_EQ(Measure(Rendered(withAbove(3), 44100), 44100).wall, -1);
}

// Half the stretches are quiet, their top end on the picture's floor from 9 kHz; in the others the
// music falls gently to 16 kHz, 22 dB above that floor. Their mean would drop by 11 dB at 16 kHz,
// the louder half's drops by 22.
TEST(WallAnalysis, ReadsTheLongTermSpectrumFromTheLouderStretches) {
  const Profile profile = [](std::int32_t column, double hertz) {
    if (column % 2 == 0) return std::max(kSilent, -90.0 - (hertz - 300) / 300);
    return hertz < 16000 ? -40.0 - (hertz - 300) * 58 / 15700 + std::sin(hertz / 37.0) / 2
                         : kSilent;
  };
  const WallMeasurement measured = Measure(Rendered(profile, 44100), 44100);
  EXPECT_NEAR(measured.wall, 16000, 100);
  EXPECT_NEAR(measured.share, 1.0, 0.02);
}

// Twolame at 192 kbit/s: music up to 17.2 kHz (its 25th subband), then 25 dB less up to the 30th
// subband's end (20.7 kHz); the same audio encoded by LAME at 128 kbit/s: a wall at 16.7 kHz.
TEST(WallAnalysis, PassesOverTheEdgesOfLayerTwosTopSubbands) {
  const Profile layerTwo = [](std::int32_t column, double hertz) {
    if (hertz >= 20670) return kSilent;
    return Lowpassed(17230)(column, hertz) > kSilent ? -40.0 : -65.0;
  };
  EXPECT_NEAR(Measure(Rendered(layerTwo, 44100), 44100).wall, 17230, 100);
  EXPECT_EQ(Measure(Rendered(layerTwo, 44100), 44100, {.layerTwo = true}).wall, -1);
  EXPECT_NEAR(Measure(Rendered(Lowpassed(12000), 44100), 44100, {.layerTwo = true}).wall, 12000,
              100);
}

// Opus after a lossy source: its noise fills the source's empty band in three stretches of eight,
// 8 dB under the music, and the louder half of them drops by 15 dB there, not onto the floor; its
// own lowpass at 20 kHz shows in all of them, onto the floor.
TEST(WallAnalysis, TakesTheLowestLongTermWallUnderNoiseFilling) {
  const Profile filled = [](std::int32_t column, double hertz) {
    const double music = -50.0 - (hertz - 300) * 33 / 16400 + std::sin(hertz / 37.0 + column) / 2;
    if (hertz < 16700) return music;
    if (hertz >= 20000) return kSilent;
    return column % 8 < 3 ? -91.0 : kSilent;
  };
  const std::string picture = Rendered(filled, 48000);
  EXPECT_NEAR(Measure(picture, 48000, {.noiseFilled = true}).wall, 16700, 100);
  EXPECT_NEAR(Measure(picture, 48000).wall, 20000, 100);
}

// Opus's last band, 15.6 to 20 kHz, at 48 kHz: music with a ripple, falling gently to 15.6 kHz,
// then falling by `drop` dB over the next 1.4 kHz and from there by `rollOn` dB to 20 kHz.
Profile IntoTheLastBand(double level, double drop, double rollOn) {
  return [=](std::int32_t column, double hertz) {
    const double music = level - hertz / 4000.0 + std::sin(hertz / 37.0 + column) / 2;
    if (hertz < 15600) return music;
    if (hertz >= 20000) return kSilent;
    const double inBand = std::min(hertz - 15600, 1400.0) / 1400 * drop;
    return music - inBand - std::max(0.0, hertz - 17000) / 3000 * rollOn;
  };
}

struct KneeCase {
  std::string name;
  Profile profile;
  bool noiseFilled;
  bool knee;  // whether a source's wall is read from the band, between 15.6 and 17 kHz
};

void PrintTo(const KneeCase& c, std::ostream* os) { *os << c.name; }

class KneeTest : public testing::TestWithParam<KneeCase> {};

TEST_P(KneeTest, ReadsASourcesLowpassInsideOpussLastBand) {
  const KneeCase& c = GetParam();
  const WallMeasurement measured =
      Measure(Rendered(c.profile, 48000), 48000, {.noiseFilled = c.noiseFilled});
  ASSERT_TRUE(measured.read);
  if (!c.knee) {
    EXPECT_TRUE(measured.wall < 15600 || measured.wall > 19600) << measured.wall;
    return;
  }
  EXPECT_GE(measured.wall, 15600);
  EXPECT_LE(measured.wall, 17000);
  EXPECT_GE(measured.depth, 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, KneeTest,
    testing::Values(
        // A source's lowpass in the band: 15 dB down into Opus's noise, flat above.
        KneeCase{"SourceInTheBand", IntoTheLastBand(-70, 15, 0), true, true},
        KneeCase{"SourceInTheBandUnderNoiseRisingAbove", IntoTheLastBand(-70, 15, -2), true, true},
        // A top end of the music's own rolls on through the band: 8 dB, then 3 more.
        KneeCase{"OwnTopEndRollsOn", IntoTheLastBand(-70, 8, 3), true, false},
        KneeCase{"SteadyRollOff", IntoTheLastBand(-70, 6, 9), true, false},
        // Music below the band within 20 dB of the floor shows no knee.
        KneeCase{"QuietBelowTheBand", IntoTheLastBand(-98, 15, 0), true, false},
        // Other codecs leave no noise in a band: a gentle drop there is no wall.
        KneeCase{"NoNoiseFilling", IntoTheLastBand(-70, 15, 0), false, false}),
    [](const testing::TestParamInfo<KneeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kelvane
