/*
 * Tests the table that turns a cutoff frequency into an estimated bit rate and decides whether a
 * declared rate agrees with that estimate. The first two tests pin the limits with values on both
 * sides, and the last one checks that the two halves of the table fit together.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "analyzer/BandTable.h"
#include "analyzer/ErrorCodes.h"

namespace kelvane {
namespace {

TEST(EstimateBitrate, FollowsTheBandsAtTheirEdges) {
  // Each band appears with its first and last frequency, so a limit moved by 1 Hz fails: 15699
  // still gives 96 and 15700 gives 128. Below 5200 and above 22050, half of 44100, the result is
  // an error code instead of a rate.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{-5, error::kFrequencyTooLow},
                                                         {0, error::kFrequencyTooLow},
                                                         {5199, error::kFrequencyTooLow},
                                                         {5200, 32},
                                                         {6799, 32},
                                                         {6800, 40},
                                                         {7499, 40},
                                                         {7500, 48},
                                                         {8999, 48},
                                                         {9000, 56},
                                                         {10799, 56},
                                                         {10800, 64},
                                                         {12799, 64},
                                                         {12800, 80},
                                                         {14799, 80},
                                                         {14800, 96},
                                                         {15699, 96},
                                                         {15700, 128},
                                                         {16999, 128},
                                                         {17000, 160},
                                                         {17999, 160},
                                                         {18000, 192},
                                                         {18999, 192},
                                                         {19000, 256},
                                                         {19799, 256},
                                                         {19800, 320},
                                                         {22050, 320},
                                                         {22051, error::kFrequencyTooHigh},
                                                         {24000, error::kFrequencyTooHigh}};
  for (const auto& [frequency, rate] : cases) {
    EXPECT_EQ(EstimateBitrateFromFrequency(frequency), rate) << frequency << " Hz";
  }
}

TEST(CompareBitRate, AcceptsTheRangeOfTheEstimate) {
  struct Case {
    std::int32_t declared, estimated;
    bool accepted;
  };
  // The ranges reach about a tenth beyond the rates they cover. An estimate of 320 accepts 288 to
  // 352 and refuses 353; 96 accepts 86 to 123, which takes in 112 as well. Ranges may overlap: 43
  // passes for both 40 and 48. A declared -1 passes only with an estimate of -1, and an estimate
  // outside the table, such as 999, accepts nothing.
  const Case cases[] = {{128, 128, true},  {128, 96, false},  {112, 96, true},  {86, 96, true},
                        {85, 96, false},   {123, 96, true},   {124, 96, false}, {320, 256, false},
                        {282, 256, true},  {256, 320, false}, {288, 320, true}, {352, 320, true},
                        {353, 320, false}, {43, 40, true},    {43, 48, true},   {0, 128, false},
                        {-1, 128, false},  {-1, -1, true},    {200, 999, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDeclaredRateAccepted(c.declared, c.estimated), c.accepted)
        << c.declared << " declared, " << c.estimated << " estimated";
  }
}

TEST(BitRateRanges, HoldEveryRateTheEstimateCanGive) {
  // Every band starts at a multiple of 100, so steps of 10 Hz visit each of them, and the last
  // step lands exactly on 22050.
  for (std::int32_t frequency = 5200; frequency <= 22050; frequency += 10) {
    const std::int32_t rate = EstimateBitrateFromFrequency(frequency);
    // An estimate without a range of its own could never be accepted, whatever rate the file
    // declares.
    EXPECT_TRUE(std::any_of(BitRateRanges.begin(), BitRateRanges.end(),
                            [&](const BitRateRange& range) { return range.estimated == rate; }))
        << rate;
  }
}

}  // namespace
}  // namespace kelvane
