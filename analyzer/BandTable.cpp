/*
 * Maps a cut-off frequency to the bit rate it indicates, and tells whether a declared rate fits
 * that estimate. The estimate is the first match in a walk over ascending limits; acceptance looks
 * it up in a separate table of ranges. The limits are also handed out, so that a caller can search
 * for the frequency that suits a rate.
 */
#include "analyzer/BandTable.h"

#include <algorithm>

#include "analyzer/ErrorCodes.h"

namespace kelvane {
namespace {

// Each band: frequencies below `below` Hz (and at least the band before) give `bitRate`.
struct FrequencyBand {
  std::int32_t below;
  std::int32_t bitRate;
};

constexpr std::int32_t kHighestFrequency = 22050;

constexpr std::array<FrequencyBand, 12> kFrequencyBands{{
    {5200, error::kFrequencyTooLow},
    {6800, 32},
    {7500, 40},
    {9000, 48},
    {10800, 56},
    {12800, 64},
    {14800, 80},
    {15700, 96},
    {17000, 128},
    {18000, 160},
    {19000, 192},
    {19800, 256},
}};

}  // namespace

const std::array<BitRateRange, 14> BitRateRanges{{
    {32, 29, 35},
    {40, 36, 44},
    {48, 43, 53},
    {56, 50, 62},
    {64, 58, 70},
    {80, 72, 88},
    {96, 86, 123},
    {112, 86, 123},
    {128, 115, 141},
    {160, 144, 176},
    {192, 173, 211},
    {224, 202, 282},
    {256, 202, 282},
    {320, 288, 352},
}};

std::int32_t EstimateBitrateFromFrequency(std::int32_t frequency) {
  for (const FrequencyBand& band : kFrequencyBands) {
    // The strict comparison puts a limit in the band above it: 16999 gives 128, 17000 gives 160.
    if (frequency < band.below) return band.bitRate;
  }
  return frequency <= kHighestFrequency ? 320 : error::kFrequencyTooHigh;
}

std::array<std::int32_t, 13> FrequencyBandLimits() {
  std::array<std::int32_t, 13> limits{};
  std::transform(kFrequencyBands.begin(), kFrequencyBands.end(), limits.begin(),
                 [](const FrequencyBand& band) { return band.below; });
  // The bands fill 12 of the 13 places; this is the last.
  limits.back() = kHighestFrequency;
  return limits;
}

bool IsDeclaredRateAccepted(std::int32_t declared, std::int32_t estimated) {
  if (declared == estimated) return true;
  const auto row =
      std::find_if(BitRateRanges.begin(), BitRateRanges.end(),
                   [&](const BitRateRange& range) { return range.estimated == estimated; });
  // An estimate without a row accepts only the equal rate handled above.
  return row != BitRateRanges.end() && row->lowest <= declared && declared <= row->highest;
}

}  // namespace kelvane
