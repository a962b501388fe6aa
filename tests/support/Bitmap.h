#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::test {

// An 8-bit grey bitmap as the spectrum pictures are stored: rows bottom-up, each padded to a
// multiple of 4 bytes, pixel data after a 1024-byte palette of the grey levels.
struct Bitmap {
  std::int32_t width = 60;
  std::int32_t height = 0;
  std::uint16_t bitsPerPixel = 8;
  std::uint32_t compression = 0;
  bool greyPalette = true;  // else a palette of colours, as an 8-bit paletted picture has
  std::vector<std::vector<std::uint8_t>> rows;  // rows[0] is the bottom row

  // A picture of `height` rows, all pixels `level`.
  static Bitmap Filled(std::int32_t width, std::int32_t height, std::uint8_t level);
  // Sets the first `count` pixels of a row to `level`.
  void Darken(std::int32_t row, std::int32_t count, std::uint8_t level);
  std::string Encode() const;

  // A white spectrum picture of the real size whose row `row` is the first dark one, encoded.
  static std::string EncodedCutoffAt(std::int32_t row);
};

}  // namespace kelvane::test
