/*
 * Pairs the platform layer's embedded FFmpeg image with the build's stamp for it; ProvisionTool
 * takes both.
 */
#include "analyzer/Resource.h"

#include "FfmpegImageStamp.h"
#include "platform/EmbeddedImage.h"

namespace kelvane {

std::span<const std::uint8_t> Resource::ffmpeg() { return platform::EmbeddedFfmpegImage(); }

std::string_view Resource::ffmpegStamp() { return KELVANE_FFMPEG_IMAGE_STAMP; }

}  // namespace kelvane
