#include "analyzer/Resource.h"

extern "C" const std::uint8_t kelvane_ffmpeg_image_begin[];
extern "C" const std::uint8_t kelvane_ffmpeg_image_end[];

namespace kelvane {

std::span<const std::uint8_t> Resource::ffmpeg() {
  return {kelvane_ffmpeg_image_begin, kelvane_ffmpeg_image_end};
}

}  // namespace kelvane
