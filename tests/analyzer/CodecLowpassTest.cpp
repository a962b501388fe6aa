/*
 * Checks the three lookups that link a codec to its lowpass: codec name to family, family and bit
 * rate in kbit/s to lowpass in Hz, and a lowpass back to a bit rate. The first works on FFmpeg's
 * names, and the family it gives is what the other two take. Both of those answer -1 when the
 * family or the value gives no result, so the tests cover the gaps as well as the hits.
 */
#include "analyzer/CodecLowpass.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {
namespace {

TEST(CodecFamilyOf, TellsTheFamiliesByFfmpegsNames) {
  // Names must match closely: "mp3float" and a bare "pcm" fall to kOther, while "pcm_" with a
  // sample format after it is lossless. An empty name counts as MPEG.
  const std::pair<const char*, CodecFamily> cases[] = {{"mp3", CodecFamily::kMpeg},
                                                       {"mp2", CodecFamily::kMpeg},
                                                       {"mp1", CodecFamily::kMpeg},
                                                       {"flac", CodecFamily::kLossless},
                                                       {"alac", CodecFamily::kLossless},
                                                       {"wavpack", CodecFamily::kLossless},
                                                       {"pcm_s16le", CodecFamily::kLossless},
                                                       {"pcm_f32be", CodecFamily::kLossless},
                                                       {"aac", CodecFamily::kAac},
                                                       {"vorbis", CodecFamily::kVorbis},
                                                       {"opus", CodecFamily::kOpus},
                                                       {"", CodecFamily::kMpeg},
                                                       {"ac3", CodecFamily::kOther},
                                                       {"mp3float", CodecFamily::kOther},
                                                       {"pcm", CodecFamily::kOther}};
  for (const auto& [codec, family] : cases) EXPECT_EQ(CodecFamilyOf(codec), family) << codec;
}

struct LowpassCase {
  // Becomes the end of the test's name, so GoogleTest needs it unique and made of letters, digits
  // and underscores.
  std::string name;
  CodecFamily family;
  std::int32_t rate;
  std::int32_t lowpass;
};

class CodecLowpassTest : public testing::TestWithParam<LowpassCase> {};

TEST_P(CodecLowpassTest, FollowsTheMeasuredTable) {
  EXPECT_EQ(CodecLowpass(GetParam().family, GetParam().rate), GetParam().lowpass);
}

// A known rate outside a family's table still gets a lowpass, as AAC at 32 gives 12400. The -1 is
// for an unknown rate and for families without a table here.
INSTANTIATE_TEST_SUITE_P(
    Rates, CodecLowpassTest,
    testing::Values(LowpassCase{"AacAtAMeasuredRate", CodecFamily::kAac, 128, 17250},
                    // Halfway between 128 and 160 kbit/s, halfway between their lowpasses.
                    LowpassCase{"AacBetweenRates", CodecFamily::kAac, 144, 17600},
                    LowpassCase{"AacBelowTheTable", CodecFamily::kAac, 32, 12400},
                    LowpassCase{"AacAboveTheTable", CodecFamily::kAac, 320, 21400},
                    // Vorbis's managed rate: the next lower rate's lowpass.
                    LowpassCase{"VorbisAtAMeasuredRate", CodecFamily::kVorbis, 128, 17250},
                    LowpassCase{"VorbisBetweenRates", CodecFamily::kVorbis, 150, 18950},
                    LowpassCase{"VorbisBelowTheTable", CodecFamily::kVorbis, 48, 15200},
                    LowpassCase{"VorbisAboveTheTable", CodecFamily::kVorbis, 500, 21150},
                    LowpassCase{"OpusAtAnyRate", CodecFamily::kOpus, 256, 20000},
                    LowpassCase{"UnknownRate", CodecFamily::kAac, -1, -1},
                    LowpassCase{"MpegHasTheBandTable", CodecFamily::kMpeg, 128, -1},
                    LowpassCase{"LosslessHasNone", CodecFamily::kLossless, 1411, -1}),
    [](const testing::TestParamInfo<LowpassCase>& c) { return c.param.name; });

TEST(RateForLowpass, NamesTheRateWhoseLowpassIsNear) {
  // 17300 is 50 Hz from the 17250 that AAC has at 128 kbit/s, which is near enough to name that
  // rate.
  EXPECT_EQ(RateForLowpass(CodecFamily::kAac, 17300), 128);
  EXPECT_EQ(RateForLowpass(CodecFamily::kVorbis, 16200), 96);
  EXPECT_EQ(RateForLowpass(CodecFamily::kAac, 14000), -1);  // between 64 and 96 kbit/s
  // The same 17300 that names a rate for AAC finds none here, so the family decides.
  EXPECT_EQ(RateForLowpass(CodecFamily::kLossless, 17300), -1);
}

}  // namespace
}  // namespace kelvane
