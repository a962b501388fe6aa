/*
 * Builds small 8-bit BMP images in memory: a picture is filled with one level, rows are darkened,
 * then header, palette and pixel rows are serialised into one string.
 */
#include "tests/support/Bitmap.h"

namespace kelvane::test {
namespace {

// Emits the low `size` bytes, least significant first, whatever the host's byte order: 1078 in 4
// bytes becomes 36 04 00 00.
void Put(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

Bitmap Bitmap::Filled(std::int32_t width, std::int32_t height, std::uint8_t level) {
  Bitmap picture;
  picture.width = width;
  picture.height = height;
  picture.rows.assign(static_cast<std::size_t>(height),
                      std::vector<std::uint8_t>(static_cast<std::size_t>(width), level));
  return picture;
}

// Nothing is bounds-checked: `row` must be below the number of rows and `count` at most the row's
// length.
void Bitmap::Darken(std::int32_t row, std::int32_t count, std::uint8_t level) {
  for (std::int32_t i = 0; i < count; ++i)
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)] = level;
}

std::string Bitmap::Encode() const {
  constexpr std::uint32_t kPixelOffset = 14 + 40 + 1024;
  // The outer modulo turns 4 into 0 for widths already aligned: 60 gives 0, 61 gives 3.
  const std::uint32_t padding = static_cast<std::uint32_t>((4 - width % 4) % 4);
  std::string bytes = "BM";
  Put(bytes, 0, 4);  // file size, unused
  Put(bytes, 0, 4);
  Put(bytes, kPixelOffset, 4);
  Put(bytes, 40, 4);
  Put(bytes, static_cast<std::uint32_t>(width), 4);
  Put(bytes, static_cast<std::uint32_t>(height), 4);
  Put(bytes, 1, 2);
  Put(bytes, bitsPerPixel, 2);
  Put(bytes, compression, 4);
  // 34 bytes are written so far; this zeroes the other 20 header bytes, so the palette starts at
  // 54.
  bytes.resize(14 + 40, '\0');
  for (std::uint32_t level = 0; level < 256; ++level) {
    // Entries are stored blue, green, red, zero; the colour variant runs from pure blue at 0 to
    // pure red at 255.
    Put(bytes, greyPalette ? level * 0x010101 : (level << 16) | (255 - level), 4);
  }
  for (const auto& row : rows) {
    bytes.append(row.begin(), row.end());
    bytes.append(padding, '\0');
  }
  return bytes;
}

std::string Bitmap::EncodedCutoffAt(std::int32_t row) {
  Bitmap picture = Filled(60, 2205, 255);
  // Only this one row is dark, across its full width; those above and below stay 255.
  picture.Darken(row, 60, 0);
  return picture.Encode();
}

}  // namespace kelvane::test
