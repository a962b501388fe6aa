#include "analyzer/Resource.h"

#include "platform/EmbeddedImage.h"

namespace kelvane {

std::span<const std::uint8_t> Resource::ffmpeg() { return platform::EmbeddedFfmpegImage(); }

}  // namespace kelvane
