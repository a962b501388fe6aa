#pragma once

#include <cstdint>
#include <span>

namespace kelvane::platform {

// The FFmpeg executable image that the build placed inside the program.
std::span<const std::uint8_t> EmbeddedFfmpegImage();

}  // namespace kelvane::platform
