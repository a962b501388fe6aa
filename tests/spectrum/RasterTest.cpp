#include "spectrum/Raster.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kelvane {
namespace {

// The colour of each pixel of the test pictures: every pixel and channel different.
Colour Expected(std::int32_t x, std::int32_t y) {
  return {static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(100 + y),
          static_cast<std::uint8_t>(200 + x + 7 * y)};
}

struct BitmapCase {
  std::string name;
  std::int32_t width, height;
  bool bottomUp;
  std::uint32_t headerSize;  // 40 for BITMAPINFOHEADER, 124 for BITMAPV5HEADER
};

// A 24-bit BMP file of the case's pixels, blue first, each row padded to four bytes and the
// padding filled, so that a padding byte read as a pixel shows.
std::string Bitmap(const BitmapCase& c) {
  const std::size_t stride = (static_cast<std::size_t>(c.width) * 3 + 3) / 4 * 4;
  const std::size_t offset = 14 + c.headerSize;
  std::string bytes(offset + stride * c.height, '\x77');
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bytes.size()));
  put32(6, 0);
  put32(10, static_cast<std::uint32_t>(offset));
  put32(14, c.headerSize);
  put32(18, static_cast<std::uint32_t>(c.width));
  put32(22, static_cast<std::uint32_t>(c.bottomUp ? c.height : -c.height));
  put32(26, 1 | 24 << 16);
  put32(30, 0);
  for (std::int32_t y = 0; y < c.height; ++y) {
    const std::size_t row =
        offset + stride * static_cast<std::size_t>(c.bottomUp ? c.height - 1 - y : y);
    for (std::int32_t x = 0; x < c.width; ++x) {
      const Colour colour = Expected(x, y);
      bytes[row + 3 * x] = static_cast<char>(colour.blue);
      bytes[row + 3 * x + 1] = static_cast<char>(colour.green);
      bytes[row + 3 * x + 2] = static_cast<char>(colour.red);
    }
  }
  return bytes;
}

class ReadBitmapTest : public testing::TestWithParam<BitmapCase> {};

// The picture is made in the file's own bytes: every pixel in its place, whatever the row order,
// padding and header before the pixels.
TEST_P(ReadBitmapTest, ReadsEveryPixel) {
  const BitmapCase& c = GetParam();
  const Raster raster = ReadBitmap(Bitmap(c));
  ASSERT_EQ(raster.width(), c.width);
  ASSERT_EQ(raster.height(), c.height);
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t x = 0; x < c.width; ++x) {
      ASSERT_EQ(raster.At(x, y), Expected(x, y)) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReadBitmapTest,
                         testing::Values(BitmapCase{"OnePixel", 1, 1, true, 40},
                                         BitmapCase{"OddRowsPadded", 5, 3, true, 40},
                                         BitmapCase{"EvenRowsPadded", 2, 4, true, 40},
                                         BitmapCase{"RowsUnpadded", 4, 6, true, 40},
                                         BitmapCase{"TopDown", 5, 3, false, 40},
                                         BitmapCase{"LargerHeader", 3, 5, true, 124},
                                         BitmapCase{"TopDownLargerHeader", 7, 2, false, 124},
                                         BitmapCase{"Picture", 1306, 640, true, 40}),
                         [](const testing::TestParamInfo<BitmapCase>& c) { return c.param.name; });

// A file cut within its pixels is refused, not read past its end.
TEST(ReadBitmapTest, RefusesAFileCutShort) {
  const std::string bytes = Bitmap({"", 5, 3, true, 40});
  EXPECT_THROW(ReadBitmap(bytes.substr(0, bytes.size() - 1)), std::runtime_error);
}

}  // namespace
}  // namespace kelvane
