#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// Finds the cut-off row of an 8-bit grey BMP spectrum picture: the first row, from the bottom
// (lowest frequency) up, in which at least width x ratio pixels are darker than the threshold.
// Returns the row's index, the height when no row qualifies, or one of the picture error codes.
std::int32_t AnalyzeSpectrumFile(const std::string& path, std::uint8_t threshold, float ratio);

}  // namespace kelvane
