#pragma once

#include <cstdint>
#include <string>

namespace kelvane::test {

// A PNG picture read back, or `problem` saying why it is not a valid one.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::string pixels;  // RGB, row by row from the top
  std::string problem;

  // The pixel's colour as 0xRRGGBB.
  std::uint32_t At(int x, int y) const;
};

// Reads a PNG file of 8-bit RGB pixels, not interlaced (as FFmpeg's encoder writes them),
// checking its signature, every chunk's CRC, its header and its compressed data.
RgbPicture ReadPng(const std::string& path);

}  // namespace kelvane::test
