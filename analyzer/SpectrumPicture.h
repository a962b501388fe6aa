#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

// The BMP pictures that the tool renders for the checks: the signature "BM" and 8 bits (one grey
// level) a pixel.
inline constexpr std::uint16_t kBitmapSignature = 19778;
inline constexpr std::uint16_t kGreyBitsPerPixel = 8;

struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Finds the cut-off row of an 8-bit grey BMP spectrum picture: the first row, from the bottom
// (lowest frequency) up, in which at least width x ratio pixels are darker than the threshold.
// Returns the row's index, the height when no row qualifies, or one of the picture error codes.
// With `expected`, a picture that is not what the graph asked for is a failed measurement, never
// a cut-off: one that is not 8-bit grey (uncompressed, with the 256 grey levels as its palette)
// gives kIncorrectSpectrumPixelFormat, one of another size kAnalyzeSpectrumFailed.
std::int32_t AnalyzeSpectrumFile(const std::string& path, std::uint8_t threshold, float ratio,
                                 const std::optional<PictureSize>& expected = std::nullopt);

}  // namespace kelvane
