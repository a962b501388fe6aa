#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "analyzer/Mp3Analyzer.h"

namespace kelvane {

// How a run checks one file, the `item`-th of those it was given: the values of its report line.
// kelvane's check is Mp3Analyzer::CheckBitRate; kelvane-spectrum's also makes its pictures.
using FileCheck =
    std::function<MatchState(std::size_t item, const std::string& path, std::int32_t& bitRate,
                             std::int32_t& frequency, std::int32_t& realRate)>;

inline MatchState PlainCheck(std::size_t /*item*/, const std::string& path, std::int32_t& bitRate,
                             std::int32_t& frequency, std::int32_t& realRate) {
  return Mp3Analyzer::CheckBitRate(path, bitRate, frequency, realRate);
}

}  // namespace kelvane
