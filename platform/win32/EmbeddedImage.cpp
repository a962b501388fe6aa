#include "platform/EmbeddedImage.h"

#include <windows.h>

namespace kelvane::platform {

// The entry "ffmpeg" of the program's own resources (resources/Kelvane.rc.in).
std::span<const std::uint8_t> EmbeddedFfmpegImage() {
  const HRSRC entry = ::FindResourceW(nullptr, L"FFMPEG", MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (entry == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(nullptr, entry);
  const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
  return {bytes, static_cast<std::size_t>(::SizeofResource(nullptr, entry))};
}

}  // namespace kelvane::platform
