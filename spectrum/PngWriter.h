#pragma once

#include <string>

namespace kelvane {

class Raster;

// The picture as a PNG file: 8-bit RGB, not interlaced, compressed with zlib. Throws
// std::runtime_error when zlib fails.
std::string EncodePng(const Raster& raster);

}  // namespace kelvane
