#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// A picture in memory: 8-bit red, green and blue, the top row first.
class Raster {
 public:
  Raster() = default;
  Raster(std::int32_t width, std::int32_t height, Colour background = {});

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  Colour At(std::int32_t x, std::int32_t y) const;
  // The bytes of a row, three a pixel.
  const std::uint8_t* Row(std::int32_t y) const;
  std::uint8_t* Row(std::int32_t y);

  // Paints the rectangle, clipped to the picture; `opacity` from 0 to 1 mixes the colour with
  // what is there.
  void Fill(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Colour colour,
            double opacity = 1);

  // The rectangle's pixels as a picture of their own; it must lie within this one.
  Raster Crop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;

  // The picture at half its width and height, each pixel the mean of the four it replaces (an
  // odd last row or column is left out).
  Raster Halved() const;

 private:
  friend Raster ReadBitmap(std::string bytes);

  std::int32_t width_ = 0, height_ = 0;
  // A string, so that a picture read from a file takes over the file's bytes.
  std::string pixels_;
};

// The picture of a 24-bit BMP file (bottom-up or top-down, blue first, as FFmpeg writes bgr24),
// made in the file's own bytes. Throws std::runtime_error for anything else.
Raster ReadBitmap(std::string bytes);

}  // namespace kelvane
