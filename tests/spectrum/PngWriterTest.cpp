#include "spectrum/PngWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "spectrum/Raster.h"
#include "tests/support/PngPicture.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

struct SizeCase {
  std::string name;
  std::int32_t width, height;
};

class PngWriterTest : public testing::TestWithParam<SizeCase> {};

// Every pixel reads back as it was, whatever the size: fewer bytes than the pieces compressed at
// once, and a picture whose pieces end within a row.
TEST_P(PngWriterTest, KeepsEveryPixel) {
  const SizeCase& c = GetParam();
  Raster raster(c.width, c.height);
  std::uint32_t state = 12345;
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t x = 0; x < c.width; ++x) {
      state = state * 1103515245 + 12345;
      // Noise in the lower rows, flat colour above: both kinds of data the pictures have.
      const std::uint8_t level = y > c.height / 2 ? static_cast<std::uint8_t>(state >> 16) : 40;
      raster.Fill(x, y, 1, 1, {level, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
    }
  }
  const test::ScratchFolder folder;
  test::WriteTextFile(folder / "p.png", EncodePng(raster));
  const test::RgbPicture picture = test::ReadPng(folder / "p.png");
  ASSERT_EQ(picture.problem, "");
  ASSERT_EQ(picture.width, c.width);
  ASSERT_EQ(picture.height, c.height);
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t x = 0; x < c.width; ++x) {
      const Colour colour = raster.At(x, y);
      ASSERT_EQ(picture.At(x, y),
                std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue)
          << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngWriterTest,
                         testing::Values(SizeCase{"OnePixel", 1, 1}, SizeCase{"ThreeByTwo", 3, 2},
                                         SizeCase{"Thumbnail", 512, 128},
                                         SizeCase{"Picture", 1306, 640}),
                         [](const testing::TestParamInfo<SizeCase>& c) { return c.param.name; });

}  // namespace
}  // namespace kelvane
