#include "analyzer/Assessment.h"

#include <gtest/gtest.h>

#include <string>

#include "analyzer/EncoderHeader.h"
#include "analyzer/WallAnalysis.h"

namespace kelvane {
namespace {

EncoderHeader Lame(std::int32_t lowpass, EncodingMode mode = EncodingMode::kConstant) {
  EncoderHeader header;
  header.frame = true;
  header.layer = 3;
  header.sampleRate = 44100;
  header.channels = 2;
  header.mode = mode;
  header.encoder = "LAME3.100";
  header.lowpass = lowpass;
  return header;
}

EncoderHeader Plain(std::int32_t layer, std::int32_t channels, EncodingMode mode) {
  EncoderHeader header = Lame(0, mode);
  header.layer = layer;
  header.channels = channels;
  header.encoder.clear();
  return header;
}

WallMeasurement Music(std::int32_t wall, double share, std::int32_t top = 20000) {
  return {.read = true, .audibleShare = 1.0, .top = top, .wall = wall, .depth = 35, .share = share};
}

struct ExpectedCase {
  std::string name;
  EncoderHeader header;
  std::int32_t declared;
  std::int32_t sampleRate;
  std::int32_t expected;
};

void PrintTo(const ExpectedCase& c, std::ostream* os) { *os << c.name; }

class ExpectedLowpassTest : public testing::TestWithParam<ExpectedCase> {};

TEST_P(ExpectedLowpassTest, ComesFromTheHeaderElseTheBandTable) {
  const ExpectedCase& c = GetParam();
  EXPECT_EQ(ExpectedLowpass(c.header, c.declared, c.sampleRate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExpectedLowpassTest,
    testing::Values(
        ExpectedCase{"HeaderSetting", Lame(19500), 256, 44100, 19500},
        // The header's setting is the last encoder's, whatever the audio shows.
        ExpectedCase{"HeaderOfATranscode", Lame(20500), 320, 44100, 20500},
        ExpectedCase{"HeaderBeyondTheSampleRate", Lame(20500), 128, 32000, 15200},
        ExpectedCase{"Cbr128", Plain(3, 2, EncodingMode::kConstant), 128, 44100, 15700},
        ExpectedCase{"Cbr320", Plain(3, 2, EncodingMode::kUnknown), 320, 44100, 19800},
        ExpectedCase{"MonoHasTheBandwidthOfTwiceItsRate", Plain(3, 1, EncodingMode::kConstant), 64,
                     44100, 15700},
        ExpectedCase{"VbrAverageGetsABandLower", Plain(3, 2, EncodingMode::kVariable), 190, 44100,
                     17000},
        ExpectedCase{"Low22k", Plain(3, 2, EncodingMode::kConstant), 64, 22050, 10473},
        ExpectedCase{"LayerIIKeeps30Subbands", Plain(2, 2, EncodingMode::kUnknown), 192, 44100,
                     20671},
        ExpectedCase{"LayerIIAt48kKeeps27", Plain(2, 2, EncodingMode::kUnknown), 192, 48000, 20250},
        ExpectedCase{"LayerIIAtALowRateKeeps8", Plain(2, 2, EncodingMode::kUnknown), 64, 44100,
                     5512},
        ExpectedCase{"NoRate", Plain(3, 2, EncodingMode::kConstant), 0, 44100, -1},
        ExpectedCase{"NoBandForTheRate", Plain(3, 2, EncodingMode::kConstant), 8, 44100, -1},
        ExpectedCase{"NoSampleRate", EncoderHeader{}, 128, -1, -1}),
    [](const testing::TestParamInfo<ExpectedCase>& param) { return param.param.name; });

struct AssessCase {
  std::string name;
  EncoderHeader header;
  WallMeasurement wall;
  double seconds;
  bool measured;
  AssessmentKind kind;
  std::int32_t fitsRate;
  std::string reasonHas;
};

void PrintTo(const AssessCase& c, std::ostream* os) { *os << c.name; }

class AssessTest : public testing::TestWithParam<AssessCase> {};

TEST_P(AssessTest, JudgesTheWallAgainstTheExpectation) {
  const AssessCase& c = GetParam();
  const Assessment assessment = Assess({.header = c.header,
                                        .wall = c.wall,
                                        .declaredRate = 320,
                                        .sampleRate = 44100,
                                        .seconds = c.seconds,
                                        .measured = c.measured});
  EXPECT_EQ(assessment.kind, c.kind) << assessment.reason;
  EXPECT_EQ(assessment.fitsRate, c.fitsRate);
  EXPECT_NE(assessment.reason.find(c.reasonHas), std::string::npos) << assessment.reason;
  EXPECT_EQ(assessment.reason.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AssessTest,
    testing::Values(
        AssessCase{"WallOfTheEncoderItself", Lame(20500), Music(20100, 1.0), 30, true,
                   AssessmentKind::kConsistent, -1, "a wall at 20.1 kHz, where"},
        AssessCase{"NoWall", Lame(20500), Music(-1, 0), 30, true, AssessmentKind::kConsistent, -1,
                   "no wall below the expected 20.5 kHz"},
        // What a source that kept 20 kHz leaves is said to be beyond what a lowpass
        // shows.
        AssessCase{"HighLowpassCannotTellASourceThatKeptIt", Lame(20500), Music(20100, 1.0), 30,
                   true, AssessmentKind::kConsistent, -1, "kept 20 kHz (Opus"},
        AssessCase{"LowerLowpassSaysNothingOfIt", Lame(17000), Music(16600, 1.0), 30, true,
                   AssessmentKind::kConsistent, -1, "cuts (17.0 kHz)"},
        AssessCase{"SourcesWallThroughTheFile", Lame(20500), Music(16600, 0.9), 30, true,
                   AssessmentKind::kLossySourced, 128, "fits a 128 kbit/s source"},
        AssessCase{"WallJustWithinTheGap", Lame(20500), Music(19300, 0.9), 30, true,
                   AssessmentKind::kConsistent, -1, "where this file's encoder cuts"},
        AssessCase{"WallThatComesAndGoes", Lame(20500), Music(16600, 0.3), 30, true,
                   AssessmentKind::kConsistent, -1, "in only 30 %"},
        AssessCase{"MusicEndingFarBelow", Lame(20500), Music(-1, 0, 6000), 30, true,
                   AssessmentKind::kUnreliable, -1, "the music itself ends at 6.0 kHz"},
        AssessCase{"Silent",
                   Lame(20500),
                   {.read = true, .audibleShare = 0.02, .top = 3000},
                   30,
                   true,
                   AssessmentKind::kUnreliable,
                   -1,
                   "silent"},
        AssessCase{"TooShort", Lame(20500), Music(16600, 1.0), 0.4, true,
                   AssessmentKind::kUnreliable, -1, "too short to judge: 0.4 s"},
        AssessCase{"NotMeasured", Lame(20500), Music(16600, 1.0), 30, false,
                   AssessmentKind::kUnreliable, -1, "no MPEG audio"},
        AssessCase{"NoFrame", EncoderHeader{}, Music(16600, 1.0), 30, true,
                   AssessmentKind::kUnreliable, -1, "no MPEG audio"}),
    [](const testing::TestParamInfo<AssessCase>& param) { return param.param.name; });

TEST(Assessment, HasANameForEachKind) {
  EXPECT_EQ(AssessmentName(AssessmentKind::kConsistent), "consistent");
  EXPECT_EQ(AssessmentName(AssessmentKind::kLossySourced), "lossy-sourced");
  EXPECT_EQ(AssessmentName(AssessmentKind::kUnreliable), "unreliable");
}

}  // namespace
}  // namespace kelvane
