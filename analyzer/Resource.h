#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane {

// The resource set built into the program: its one entry is the FFmpeg executable image.
class Resource {
 public:
  Resource() = delete;

  // The entry "ffmpeg": the executable image, byte for byte as the build embedded it.
  static std::span<const std::uint8_t> ffmpeg();
  // A name for that image (its SHA-256 in hexadecimal), fixed when the program was built.
  static std::string_view ffmpegStamp();
};

}  // namespace kelvane
