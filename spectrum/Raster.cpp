#include "spectrum/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kelvane {
namespace {

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// A row's pixels from blue first to red first; `in` and `out` never overlap, so that the
// compiler can vectorise the copy.
void CopyRedFirst(const char* __restrict in, char* __restrict out, std::int32_t width) {
  for (std::size_t x = 0; x < static_cast<std::size_t>(width) * 3; x += 3) {
    out[x] = in[x + 2];
    out[x + 1] = in[x + 1];
    out[x + 2] = in[x];
  }
}

// The pictures are FFmpeg's of a fixed size; a larger one is no picture of ours.
constexpr std::int64_t kLargestSide = 16384;

}  // namespace

Raster::Raster(std::int32_t width, std::int32_t height, Colour background)
    : width_(width), height_(height) {
  if (width < 0 || height < 0 || width > kLargestSide || height > kLargestSide) {
    throw std::runtime_error("a picture of " + std::to_string(width) + "x" +
                             std::to_string(height) + " pixels");
  }
  pixels_.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t at = 0; at < pixels_.size(); at += 3) {
    pixels_[at] = static_cast<char>(background.red);
    pixels_[at + 1] = static_cast<char>(background.green);
    pixels_[at + 2] = static_cast<char>(background.blue);
  }
}

Colour Raster::At(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* pixel = Row(y) + static_cast<std::size_t>(x) * 3;
  return {pixel[0], pixel[1], pixel[2]};
}

const std::uint8_t* Raster::Row(std::int32_t y) const {
  return reinterpret_cast<const std::uint8_t*>(pixels_.data()) +
         static_cast<std::size_t>(y) * width_ * 3;
}

std::uint8_t* Raster::Row(std::int32_t y) {
  return reinterpret_cast<std::uint8_t*>(pixels_.data()) + static_cast<std::size_t>(y) * width_ * 3;
}

void Raster::Fill(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  Colour colour, double opacity) {
  const std::int32_t left = std::max(x, 0),
                     right = std::min<std::int64_t>(std::int64_t{x} + width, width_);
  const std::int32_t top = std::max(y, 0),
                     bottom = std::min<std::int64_t>(std::int64_t{y} + height, height_);
  const std::uint8_t channels[3] = {colour.red, colour.green, colour.blue};
  const int weight = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
  for (std::int32_t row = top; row < bottom; ++row) {
    std::uint8_t* pixel = Row(row) + static_cast<std::size_t>(left) * 3;
    for (std::int32_t column = left; column < right; ++column) {
      for (int channel = 0; channel < 3; ++channel, ++pixel) {
        *pixel = static_cast<std::uint8_t>(
            (channels[channel] * weight + *pixel * (256 - weight) + 128) >> 8);
      }
    }
  }
}

Raster Raster::Crop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const {
  if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > width_ || y + height > height_) {
    throw std::runtime_error("a part beyond the picture");
  }
  Raster part(width, height);
  for (std::int32_t row = 0; row < height; ++row) {
    std::copy_n(Row(y + row) + static_cast<std::size_t>(x) * 3, static_cast<std::size_t>(width) * 3,
                part.Row(row));
  }
  return part;
}

Raster Raster::Halved() const {
  Raster half(width_ / 2, height_ / 2);
  std::uint8_t* out = half.Row(0);
  for (std::int32_t row = 0; row < half.height_; ++row) {
    const std::uint8_t* upper = Row(2 * row);
    const std::uint8_t* lower = Row(2 * row + 1);
    for (std::int32_t column = 0; column < half.width_; ++column, upper += 6, lower += 6) {
      for (int channel = 0; channel < 3; ++channel) {
        *out++ = static_cast<std::uint8_t>(
            (upper[channel] + upper[channel + 3] + lower[channel] + lower[channel + 3] + 2) / 4);
      }
    }
  }
  return half;
}

Raster ReadBitmap(std::string bytes) {
  // The file header (14 bytes) and at least the 40 bytes of a BITMAPINFOHEADER.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || Read32(bytes, 14) < 40) {
    throw std::runtime_error("the picture is not a BMP picture");
  }
  const std::int32_t width = static_cast<std::int32_t>(Read32(bytes, 18));
  const std::int32_t signedHeight = static_cast<std::int32_t>(Read32(bytes, 22));
  if (Read16(bytes, 28) != 24 || Read32(bytes, 30) != 0) {
    throw std::runtime_error("the picture is not an uncompressed 24-bit BMP picture");
  }
  if (width <= 0 || width > kLargestSide || signedHeight == 0 || signedHeight < -kLargestSide ||
      signedHeight > kLargestSide) {
    throw std::runtime_error("the BMP picture's size is not a picture of FFmpeg's");
  }
  const std::int32_t height = std::abs(signedHeight);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const std::size_t stride = (rowBytes + 3) / 4 * 4;
  const std::size_t offset = Read32(bytes, 10);
  // Checked before a pixel is touched: no header makes the rows reach past the file's end.
  if (offset > bytes.size() ||
      (bytes.size() - offset) / stride < static_cast<std::size_t>(height)) {
    throw std::runtime_error("the BMP picture is cut short");
  }
  // The picture is made in the file's bytes, which it takes over: a copy was as many fresh pages
  // again (2.5 MB for the picture for people), each faulted in. The rows are put top-down (they
  // are bottom-up unless the height is negative) and red first, and then moved up over the header
  // and the padding: no row moves past the rows not yet moved.
  char* const data = bytes.data();
  const auto fileRow = [&](std::size_t row) { return data + offset + row * stride; };
  std::string kept(rowBytes, '\0');
  // Rows `a` and `b` swapped, or row `a` alone when they are one, each red first.
  const auto swapRows = [&](std::size_t a, std::size_t b) {
    std::copy_n(fileRow(a), rowBytes, kept.data());
    if (a != b) CopyRedFirst(fileRow(b), fileRow(a), width);
    CopyRedFirst(kept.data(), fileRow(b), width);
  };
  const auto rows = static_cast<std::size_t>(height);
  if (signedHeight > 0) {
    for (std::size_t top = 0; top < (rows + 1) / 2; ++top) swapRows(top, rows - 1 - top);
  } else {
    for (std::size_t y = 0; y < rows; ++y) swapRows(y, y);
  }
  for (std::size_t y = 0; y < rows; ++y) std::memmove(data + y * rowBytes, fileRow(y), rowBytes);
  bytes.resize(rowBytes * height);
  Raster raster;
  raster.width_ = width;
  raster.height_ = height;
  raster.pixels_ = std::move(bytes);
  return raster;
}

}  // namespace kelvane
