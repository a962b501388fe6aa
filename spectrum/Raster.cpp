#include "spectrum/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kelvane {
namespace {

std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint16_t Read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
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
    pixels_[at] = background.red;
    pixels_[at + 1] = background.green;
    pixels_[at + 2] = background.blue;
  }
}

Colour Raster::At(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* pixel = Row(y) + static_cast<std::size_t>(x) * 3;
  return {pixel[0], pixel[1], pixel[2]};
}

const std::uint8_t* Raster::Row(std::int32_t y) const {
  return pixels_.data() + static_cast<std::size_t>(y) * width_ * 3;
}

std::uint8_t* Raster::Row(std::int32_t y) {
  return pixels_.data() + static_cast<std::size_t>(y) * width_ * 3;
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
    std::uint8_t* pixel = pixels_.data() + (static_cast<std::size_t>(row) * width_ + left) * 3;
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
                part.pixels_.data() + static_cast<std::size_t>(row) * width * 3);
  }
  return part;
}

Raster Raster::Halved() const {
  Raster half(width_ / 2, height_ / 2);
  std::uint8_t* out = half.pixels_.data();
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

Raster ReadBitmap(std::string_view bytes) {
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
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t offset = Read32(bytes, 10);
  // Checked before the picture is made: the header alone cannot make it allocate.
  if (offset > bytes.size() ||
      (bytes.size() - offset) / stride < static_cast<std::size_t>(height)) {
    throw std::runtime_error("the BMP picture is cut short");
  }
  Raster raster(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    // Bottom-up unless the height is negative.
    const std::size_t fileRow = signedHeight > 0 ? height - 1 - y : y;
    const char* in = bytes.data() + offset + fileRow * stride;
    std::uint8_t* out = raster.Row(y);
    for (std::int32_t x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = static_cast<std::uint8_t>(in[2]);
      out[1] = static_cast<std::uint8_t>(in[1]);
      out[2] = static_cast<std::uint8_t>(in[0]);
    }
  }
  return raster;
}

}  // namespace kelvane
