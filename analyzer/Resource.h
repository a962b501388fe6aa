#pragma once

#include <cstdint>
#include <span>

namespace kelvane {

// The resource set built into the program: its one entry is the FFmpeg executable image.
class Resource {
 public:
  Resource() = delete;

  // The entry "ffmpeg": the executable image, byte for byte as the build embedded it.
  static std::span<const std::uint8_t> ffmpeg();
};

}  // namespace kelvane
