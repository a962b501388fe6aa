#pragma once

#include <array>
#include <cstdint>

namespace kelvane {

// The declared bit rates (kbit/s, inclusive) accepted for one estimated bit rate.
struct BitRateRange {
  std::int32_t estimated;
  std::int32_t lowest;
  std::int32_t highest;
};

extern const std::array<BitRateRange, 14> BitRateRanges;

// The real bit rate that a cut-off frequency (Hz) indicates, or kFrequencyTooLow/-High.
std::int32_t EstimateBitrateFromFrequency(std::int32_t frequency);

// The frequencies (Hz) at which the estimate changes from one bit rate to the next, lowest
// first; the last is the highest frequency any estimate accepts.
std::array<std::int32_t, 13> FrequencyBandLimits();

// Whether a declared bit rate is consistent with an estimated one.
bool IsDeclaredRateAccepted(std::int32_t declared, std::int32_t estimated);

}  // namespace kelvane
