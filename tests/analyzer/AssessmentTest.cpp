/*
 * Tests how a file's spectrum is judged: first the lowpass expected of its encoder, then the
 * verdict on a measured wall against that expectation. Three parameterized suites carry the cases,
 * for the expected lowpass, for files with an MPEG header, and for other codecs without one. Small
 * builders supply headers and measurements so that each row states only what matters to it. Rows
 * often come in pairs on either side of a limit, so a changed threshold shows up as one failing
 * name. Frequencies are in Hz in the rows and in kHz in the reasons.
 */
#include "analyzer/Assessment.h"

#include <gtest/gtest.h>

#include <string>

#include "analyzer/EncoderHeader.h"
#include "analyzer/WallAnalysis.h"

namespace kelvane {
namespace {

// A stereo Layer III header at 44.1 kHz that names its encoder and carries that encoder's own
// lowpass setting, in Hz.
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

// A header without an encoder's name or lowpass setting, which forces the expectation to come from
// layer, channels, mode and rate. It starts from Lame, so the frame stays valid and the sample
// rate stays 44100.
EncoderHeader Plain(std::int32_t layer, std::int32_t channels, EncodingMode mode) {
  EncoderHeader header = Lame(0, mode);
  header.layer = layer;
  header.channels = channels;
  header.encoder.clear();
  return header;
}

// An audible measurement with a wall at the given frequency, or none when wall is -1. The share is
// the part of the stretches that show the wall, from 0 to 1; top is where the music itself ends,
// by default high enough not to affect the verdict.
WallMeasurement Music(std::int32_t wall, double share, std::int32_t top = 20000) {
  return {.read = true, .audibleShare = 1.0, .top = top, .wall = wall, .depth = 35, .share = share};
}

struct ExpectedCase {
  // Becomes part of the test's name, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  std::string name;
  EncoderHeader header;
  // In kbit/s; 0 stands for a file without a usable rate.
  std::int32_t declared;
  std::int32_t sampleRate;
  // In Hz, or -1 when nothing can be expected.
  std::int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; a failure then shows the case's name instead of raw bytes.
void PrintTo(const ExpectedCase& c, std::ostream* os) { *os << c.name; }

class ExpectedLowpassTest : public testing::TestWithParam<ExpectedCase> {};

TEST_P(ExpectedLowpassTest, ComesFromTheHeaderElseTheBandTable) {
  const ExpectedCase& c = GetParam();
  EXPECT_EQ(ExpectedLowpass(c.header, c.declared, c.sampleRate), c.expected);
}

// Several values can be worked out. At 32000 Hz the result is 15200, 95 % of half the sample rate,
// because the header's 20500 cannot fit; at 22050 Hz the same share gives 10473. Constant rates
// take the lower edge of their band: 15700 for 128 and 19800 for 320. Mono at 64 counts as 128,
// and a variable 190 takes 17000, the edge of 160 rather than of 192. A Layer II subband is a 64th
// of the sample rate wide: 30 of them at 44100 Hz end at 20671, 27 at 48000 Hz at 20250, and 8 at
// 44100 Hz at 5512, fractions dropped.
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
  // The length of the audio; a very short file gets no verdict whatever its wall.
  double seconds;
  // False for a file whose audio could not be measured; the wall given beside it must then be
  // ignored.
  bool measured;
  AssessmentKind kind;
  // The rate in kbit/s that the wall points to as the source's, or -1 for every kind but
  // kLossySourced.
  std::int32_t fitsRate;
  // A piece the reason must contain, chosen to show which rule gave the verdict, since several
  // rules share a kind.
  std::string reasonHas;
};

void PrintTo(const AssessCase& c, std::ostream* os) { *os << c.name; }

class AssessTest : public testing::TestWithParam<AssessCase> {};

TEST_P(AssessTest, JudgesTheWallAgainstTheExpectation) {
  const AssessCase& c = GetParam();
  // The declared rate and the sample rate are fixed, so the header, wall, length and measured flag
  // alone make the difference. The codec fields are left at their defaults.
  const Assessment assessment = Assess({.header = c.header,
                                        .wall = c.wall,
                                        .declaredRate = 320,
                                        .sampleRate = 44100,
                                        .seconds = c.seconds,
                                        .measured = c.measured});
  // The reason is printed on failure because it tells which rule was applied.
  EXPECT_EQ(assessment.kind, c.kind) << assessment.reason;
  EXPECT_EQ(assessment.fitsRate, c.fitsRate);
  EXPECT_NE(assessment.reason.find(c.reasonHas), std::string::npos) << assessment.reason;
  // The reason has to stay on a single line.
  EXPECT_EQ(assessment.reason.find('\n'), std::string::npos);
}

// With an expected lowpass of 20500, walls at 20100 and 19300 still count as the encoder's own,
// gaps of 400 and 1200 Hz, while 16600 is 3900 Hz below and marks a lossy source. It fits 128
// kbit/s because that band runs from 15700 to 16999. The same wall in only 30 % of the stretches
// proves nothing. Layer II never yields a source here: its wall at 14000 is unreliable, and one at
// 20300 lies near enough to its 20671. The last rows keep a plain wall but take away the length,
// the measurement or the frame, so these must be tested before the wall.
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
        // Layer II leaves out subbands where its bits run short: a wall can be its own doing.
        AssessCase{"LayerIIWallThroughTheFile", Plain(2, 2, EncodingMode::kUnknown),
                   Music(14000, 1.0), 30, true, AssessmentKind::kUnreliable, -1,
                   "below the 20.7 kHz that Layer II's subbands reach"},
        AssessCase{"LayerIIWallAtItsLimit", Plain(2, 2, EncodingMode::kUnknown), Music(20300, 1.0),
                   30, true, AssessmentKind::kConsistent, -1, "where this file's encoder cuts"},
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

// Pins the exact spelling of the names, so that renaming one is a deliberate change.
TEST(Assessment, HasANameForEachKind) {
  EXPECT_EQ(AssessmentName(AssessmentKind::kConsistent), "consistent");
  EXPECT_EQ(AssessmentName(AssessmentKind::kLossySourced), "lossy-sourced");
  EXPECT_EQ(AssessmentName(AssessmentKind::kUnreliable), "unreliable");
}

// Other formats: no MPEG header, the expectation from the codec, its rate and the sample rate.
struct CodecCase {
  std::string name;
  CodecFamily family;
  // Tells variants of one codec apart, such as LC from HE-AAC, whose rebuilt top end makes a wall
  // meaningless.
  std::string profile;
  // In kbit/s, or -1 when the file declares none: lossless and Opus are still judged, AAC is not.
  std::int32_t declared;
  std::int32_t sampleRate;
  WallMeasurement wall;
  AssessmentKind kind;
  std::int32_t fitsRate;
  std::string reasonHas;
  // Stands last with a default so that most rows can leave it out; an empty string in a row means
  // a file without a tag.
  std::string encoderTag = "Lavf61.7.100";  // FFmpeg's, whose encoders' lowpass was measured
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class AssessCodecTest : public testing::TestWithParam<CodecCase> {};

// Length and measured flag are fixed at values that allow a verdict, and the header is empty, so a
// missing MPEG frame must not make these codecs unreliable as it does in the NoFrame case above.
TEST_P(AssessCodecTest, ExpectsTheCodecsOwnTopEnd) {
  const CodecCase& c = GetParam();
  const Assessment assessment = Assess({.header = {},
                                        .wall = c.wall,
                                        .declaredRate = c.declared,
                                        .sampleRate = c.sampleRate,
                                        .seconds = 30,
                                        .measured = true,
                                        .family = c.family,
                                        .profile = c.profile,
                                        .encoderTag = c.encoderTag});
  EXPECT_EQ(assessment.kind, c.kind) << assessment.reason;
  EXPECT_EQ(assessment.fitsRate, c.fitsRate) << assessment.reason;
  // For a lossy source the reason can name another codec and rate than fitsRate: a wall at 17250
  // fits 160 by the bands, yet the text must mention AAC at 128 kbit/s.
  EXPECT_NE(assessment.reason.find(c.reasonHas), std::string::npos) << assessment.reason;
}

// The allowed gap depends on how well the encoder is known. For AAC at 128 with FFmpeg's tag and
// an expected 17.3 kHz, a wall at 16900 passes and one at 16650 means a lossy source; with another
// tag or none, 16650 passes too. At 256 the expectation is only the 20.9 kHz cap, so 19900 passes
// despite a gap of about 1 kHz. The share needed differs as well: Vorbis is cleared at 0.8 but not
// at 0.9, while Opus is judged lossy-sourced at 0.2. For lossless files, walls just under 22050 or
// 24000 Hz point to upsampling, not to a lossy source.
INSTANTIATE_TEST_SUITE_P(
    Codecs, AssessCodecTest,
    testing::Values(
        CodecCase{"GenuineLossless", CodecFamily::kLossless, "", -1, 44100, Music(-1, 0, 21500),
                  AssessmentKind::kConsistent, -1, "no wall below the expected 20.9 kHz"},
        CodecCase{"LosslessFromMp3", CodecFamily::kLossless, "", -1, 44100, Music(16700, 1.0),
                  AssessmentKind::kLossySourced, 128, "MP3 at 128 kbit/s"},
        CodecCase{"LosslessFromAac", CodecFamily::kLossless, "", -1, 44100, Music(17250, 0.9),
                  AssessmentKind::kLossySourced, 160, "AAC at 128 kbit/s"},
        // A note's own top end in a few stretches is no source's wall.
        CodecCase{"LosslessWithADropNowAndThen", CodecFamily::kLossless, "", -1, 44100,
                  Music(16700, 0.3), AssessmentKind::kConsistent, -1, "in only 30 %"},
        CodecCase{"LosslessUpsampledFrom44100", CodecFamily::kLossless, "", -1, 48000,
                  Music(21600, 1.0), AssessmentKind::kConsistent, -1,
                  "44.1 kHz recording, upsampled to 48.0 kHz"},
        CodecCase{"LosslessUpsampledFrom48000", CodecFamily::kLossless, "", -1, 96000,
                  Music(23000, 1.0), AssessmentKind::kConsistent, -1,
                  "48.0 kHz recording, upsampled to 96.0 kHz"},
        // Upsampled, and from a lossy source before that: the lossy wall is the lower.
        CodecCase{"LosslessAt48kFromMp3", CodecFamily::kLossless, "", -1, 48000, Music(16700, 1.0),
                  AssessmentKind::kLossySourced, 128, "well below"},
        CodecCase{"AacAtItsOwnLowpass", CodecFamily::kAac, "LC", 128, 44100, Music(17280, 1.0),
                  AssessmentKind::kConsistent, -1, "where this file's encoder cuts (17.3 kHz)"},
        CodecCase{"AacFromALowerRate", CodecFamily::kAac, "LC", 256, 44100, Music(16700, 1.0),
                  AssessmentKind::kLossySourced, 128, "well below the expected 20.9 kHz"},
        // FFmpeg's AAC keeps to the lowpass of the rate asked for: a Vorbis 96 or AAC 96
        // source's wall at 16.6 kHz lies just below 128's, within the wider gap of other codecs.
        CodecCase{"AacFromASourceJustBelowItsLowpass", CodecFamily::kAac, "LC", 128, 44100,
                  Music(16650, 1.0), AssessmentKind::kLossySourced, 128, "Vorbis at 96 kbit/s"},
        // Another AAC encoder may cut lower at the same rate: only the wider gap says more.
        CodecCase{"AacOfAnotherEncoderJustBelowFfmpegsLowpass", CodecFamily::kAac, "LC", 128, 44100,
                  Music(16650, 1.0), AssessmentKind::kConsistent, -1, "where this file's encoder",
                  "iTunes 12.9.4.102"},
        CodecCase{"AacWithoutATagJustBelowFfmpegsLowpass", CodecFamily::kAac, "LC", 128, 44100,
                  Music(16650, 1.0), AssessmentKind::kConsistent, -1, "where this file's encoder",
                  ""},
        CodecCase{"AacOfAnotherEncoderFarBelow", CodecFamily::kAac, "LC", 256, 44100,
                  Music(16700, 1.0), AssessmentKind::kLossySourced, 128, "MP3 at 128 kbit/s",
                  "iTunes 12.9.4.102"},
        CodecCase{"AacWithinItsLowpassPrecision", CodecFamily::kAac, "LC", 128, 44100,
                  Music(16900, 1.0), AssessmentKind::kConsistent, -1, "where this file's encoder"},
        // The average rate runs a little above the one asked for, and the lowpass with it.
        CodecCase{"AacAboveTheRateAskedFor", CodecFamily::kAac, "LC", 132, 44100, Music(17265, 1.0),
                  AssessmentKind::kConsistent, -1, "where this file's encoder"},
        // Capped by the sample rate's top, the expectation is no measured lowpass.
        CodecCase{"AacAtTheSampleRatesTop", CodecFamily::kAac, "LC", 256, 44100, Music(19900, 1.0),
                  AssessmentKind::kConsistent, -1, "where this file's encoder cuts (20.9 kHz)"},
        CodecCase{"HeAacRebuildsItsTop", CodecFamily::kAac, "HE-AAC", 48, 44100, Music(11000, 1.0),
                  AssessmentKind::kUnreliable, -1, "spectral band replication"},
        CodecCase{"VorbisFromMp3", CodecFamily::kVorbis, "", 192, 44100, Music(16700, 0.9),
                  AssessmentKind::kLossySourced, 128, "well below the expected 20.4 kHz"},
        // Vorbis's steps below its lowpass come and go; a source's shows nearly throughout.
        CodecCase{"VorbisStepInMostStretches", CodecFamily::kVorbis, "", 192, 44100,
                  Music(17300, 0.8), AssessmentKind::kConsistent, -1, "in only 80 %"},
        CodecCase{"VorbisAtTheNextLowerRatesLowpass", CodecFamily::kVorbis, "", 128, 44100,
                  Music(17500, 1.0), AssessmentKind::kConsistent, -1, "where this file's encoder"},
        CodecCase{"VorbisFromASourceJustBelowItsLowpass", CodecFamily::kVorbis, "", 128, 44100,
                  Music(16600, 1.0), AssessmentKind::kLossySourced, 128,
                  "well below the expected 17.3 kHz"},
        CodecCase{"VorbisNoteNowAndThen", CodecFamily::kVorbis, "", 192, 44100, Music(16700, 0.2),
                  AssessmentKind::kConsistent, -1, "in only 20 %"},
        // Opus's noise filling hides a source's wall in most stretches: the long-term drop counts.
        CodecCase{"OpusFromMp3", CodecFamily::kOpus, "", 128, 48000, Music(16700, 0.2),
                  AssessmentKind::kLossySourced, 128, "well below the expected 20.0 kHz"},
        CodecCase{"OpusWithoutADeclaredRate", CodecFamily::kOpus, "", -1, 48000, Music(20200, 1.0),
                  AssessmentKind::kConsistent, -1, "kept 20 kHz"},
        CodecCase{"UnknownCodec", CodecFamily::kOther, "", 128, 44100, Music(16700, 1.0),
                  AssessmentKind::kUnreliable, -1, "no lowpass of"},
        CodecCase{"AacWithoutARate", CodecFamily::kAac, "LC", -1, 44100, Music(16700, 1.0),
                  AssessmentKind::kUnreliable, -1, "no rate"}),
    [](const testing::TestParamInfo<CodecCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kelvane
