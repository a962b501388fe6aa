#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "analyzer/ReadablePicture.h"
#include "tests/support/Run.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

// The picture for people as the tool renders it: the plot with FFmpeg's legend around it.
constexpr std::int32_t kMargin = 75;
constexpr std::int32_t kLegendBelowPlot = 64;
constexpr std::int32_t kWidth = 1024 + 2 * kMargin;
constexpr std::int32_t kHeight = 512 + 2 * kLegendBelowPlot;

struct Pixel {
  std::uint8_t blue, green, red;
};

struct Picture {
  std::int32_t width = 0, height = 0;
  std::vector<Pixel> pixels;  // top row first
  Pixel At(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}

// A black 24-bit BMP picture of the size.
std::string BlackBitmap(std::int32_t width, std::int32_t height) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  std::string bytes(54 + stride * height, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  Put32(bytes, 10, 54);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<std::uint32_t>(width));
  Put32(bytes, 22, static_cast<std::uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  return bytes;
}

// A 24-bit bottom-up BMP picture, as FFmpeg writes one.
Picture ReadBitmap(const std::string& bytes) {
  Picture picture;
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[28] != 24) return picture;
  picture.width = static_cast<std::int32_t>(Get32(bytes, 18));
  picture.height = static_cast<std::int32_t>(Get32(bytes, 22));
  const std::uint32_t offset = Get32(bytes, 10);
  const std::size_t stride = (static_cast<std::size_t>(picture.width) * 3 + 3) / 4 * 4;
  for (std::int32_t y = picture.height - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < picture.width; ++x) {
      const std::size_t at = offset + y * stride + x * 3;
      picture.pixels.push_back({static_cast<std::uint8_t>(bytes.at(at)),
                                static_cast<std::uint8_t>(bytes.at(at + 1)),
                                static_cast<std::uint8_t>(bytes.at(at + 2))});
    }
  }
  return picture;
}

enum class Row { kBlack, kBand, kCutoff, kOther };

// What a row of the plot shows across its whole width; the legend beside it stays black.
Row RowOf(const Picture& picture, std::int32_t y) {
  const Pixel first = picture.At(kMargin, y);
  for (std::int32_t x = kMargin; x < kMargin + 1024; ++x) {
    const Pixel pixel = picture.At(x, y);
    if (std::memcmp(&pixel, &first, sizeof pixel) != 0) return Row::kOther;
  }
  for (const std::int32_t x : {kMargin - 1, kMargin + 1024}) {
    const Pixel pixel = picture.At(x, y);
    if (pixel.red != 0 || pixel.green != 0 || pixel.blue != 0) return Row::kOther;
  }
  if (first.red == 0 && first.green == 0 && first.blue == 0) return Row::kBlack;
  if (first.red == 0 && first.green == 255 && first.blue == 0) return Row::kCutoff;
  // White at a third of its strength over black.
  if (first.red == first.green && first.green == first.blue && first.red > 60 && first.red < 120) {
    return Row::kBand;
  }
  return Row::kOther;
}

struct DrawingCase {
  std::string name;
  std::int32_t cutoff, sampleRate;
  std::set<std::int32_t> bandRows, cutoffRows;  // counted from the plot's bottom
};

class LineDrawingTest : public testing::TestWithParam<DrawingCase> {};

// The tool, given the graph, draws a faint line at each band edge below half the sample rate
// (the bin of the edge: edge x 1024 / rate), the cut-off as a green line three rows thick, and
// makes a thumbnail of the whole.
TEST_P(LineDrawingTest, DrawsTheBandEdgesAndTheCutoffAcrossThePlot) {
  const DrawingCase& c = GetParam();
  const test::ScratchFolder folder;
  test::WriteTextFile(folder / "in.bmp", BlackBitmap(kWidth, kHeight));
  const test::RunResult result = test::Run(
      {KELVANE_FFMPEG_IMAGE, "-v", "error", "-y", "-i", folder / "in.bmp", "-filter_complex",
       LineDrawingGraph(c.cutoff, c.sampleRate), "-map", "[full]", "-pix_fmt", "bgr24",
       folder / "full.bmp", "-map", "[thumb]", "-pix_fmt", "bgr24", folder / "thumb.bmp"});
  ASSERT_EQ(result.status, 0) << result.error;

  const Picture picture = ReadBitmap(test::ReadTextFile(folder / "full.bmp"));
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);
  std::set<std::int32_t> bands, cutoff;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    const std::int32_t row = kHeight - 1 - kLegendBelowPlot - y;
    switch (RowOf(picture, y)) {
      case Row::kBand:
        bands.insert(row);
        break;
      case Row::kCutoff:
        cutoff.insert(row);
        break;
      case Row::kOther:
        ADD_FAILURE() << "row " << row << " is neither black nor a line";
        break;
      case Row::kBlack:
        break;
    }
  }
  EXPECT_EQ(bands, c.bandRows);
  EXPECT_EQ(cutoff, c.cutoffRows);

  const Picture thumbnail = ReadBitmap(test::ReadTextFile(folder / "thumb.bmp"));
  EXPECT_EQ(thumbnail.width, 320);
  EXPECT_EQ(thumbnail.height, kHeight * 320 / kWidth / 2 * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineDrawingTest,
    testing::Values(
        // 5200 to 19800 Hz; 22050 Hz is the top of the plot and gets no line.
        DrawingCase{"Cutoff16760At44100",
                    16760,
                    44100,
                    {120, 157, 174, 208, 250, 297, 343, 364, 394, 417, 441, 459},
                    {388, 389, 390}},
        // Up to 12 kHz: the edges from 5200 to 10800 Hz.
        DrawingCase{"Cutoff11000At24000", 11000, 24000, {221, 290, 320, 384, 460}, {468, 469, 470}},
        // A file at 8 kHz shows up to 4 kHz, below the lowest edge.
        DrawingCase{"Cutoff3000At8000", 3000, 8000, {}, {383, 384, 385}},
        // No cut-off measured: the band lines alone.
        DrawingCase{"NoCutoffAt32000", -1, 32000, {166, 217, 240, 288, 345, 409, 473, 502}, {}},
        // No sample rate: nothing drawn.
        DrawingCase{"NoSampleRate", 16760, -1, {}, {}}),
    [](const testing::TestParamInfo<DrawingCase>& c) { return c.param.name; });

}  // namespace
}  // namespace kelvane
