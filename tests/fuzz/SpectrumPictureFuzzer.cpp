// Feeds arbitrary bytes to the picture reader as a picture file. Every answer must be a row of
// the picture (at most its height) or one of the picture's error codes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "analyzer/ErrorCodes.h"
#include "analyzer/SpectrumPicture.h"

namespace {

const std::string& PicturePath() {
  static const std::string path = "/tmp/kelvane-fuzz-" + std::to_string(::getpid()) + ".bmp";
  return path;
}

std::int32_t DeclaredHeight(const std::uint8_t* data, std::size_t size) {
  if (size < 26) return 0;
  std::uint32_t height = 0;
  std::memcpy(&height, data + 22, sizeof height);
  return static_cast<std::int32_t>(height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(PicturePath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::int32_t row = kelvane::AnalyzeSpectrumFile(PicturePath(), 40, 0.9F);
  namespace error = kelvane::error;
  const bool knownCode = row == error::kAnalyzeSpectrumFailed ||
                         row == error::kIncorrectSpectrumImageType ||
                         row == error::kIncorrectSpectrumPixelFormat;
  if (row < 0 && !knownCode) std::abort();
  if (row >= 0 && row > DeclaredHeight(data, size)) std::abort();
  return 0;
}
