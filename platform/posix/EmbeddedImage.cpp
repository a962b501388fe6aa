#include "platform/EmbeddedImage.h"

// Defined by resources/FfmpegImage.S, which the build links in.
extern "C" const std::uint8_t kelvane_ffmpeg_image_begin[];
extern "C" const std::uint8_t kelvane_ffmpeg_image_end[];

namespace kelvane::platform {

std::span<const std::uint8_t> EmbeddedFfmpegImage() {
  return {kelvane_ffmpeg_image_begin, kelvane_ffmpeg_image_end};
}

}  // namespace kelvane::platform
