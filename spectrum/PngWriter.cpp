#include "spectrum/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "spectrum/PictureFile.h"
#include "spectrum/Raster.h"

namespace kelvane {
namespace {

void Append32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// A chunk: its length, type, data and the CRC of the type and data.
void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
  Append32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type).append(data);
  Append32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                          static_cast<uInt>(out.size() - start))));
}

// zlib's fastest level: the spectrum's noise compresses little better at the slower ones, and
// the picture's time counts against every check.
constexpr int kCompressionLevel = 1;

}  // namespace

std::string EncodePng(const Raster& raster) {
  // Each row after its filter type; "Up" (the difference from the row above) suits the
  // spectrum, whose rows change slowly with the frequency.
  const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 3;
  std::vector<std::uint8_t> filtered((rowBytes + 1) * raster.height());
  std::uint8_t* out = filtered.data();
  for (std::int32_t y = 0; y < raster.height(); ++y) {
    const std::uint8_t* row = raster.Row(y);
    *out++ = y == 0 ? 0 : 2;
    if (y == 0) {
      out = std::copy_n(row, rowBytes, out);
      continue;
    }
    const std::uint8_t* above = raster.Row(y - 1);
    for (std::size_t i = 0; i < rowBytes; ++i) *out++ = static_cast<std::uint8_t>(row[i] - above[i]);
  }
  uLongf compressedSize = compressBound(static_cast<uLong>(filtered.size()));
  std::string compressed(compressedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize, filtered.data(),
                static_cast<uLong>(filtered.size()), kCompressionLevel) != Z_OK) {
    throw std::runtime_error("zlib could not compress the picture");
  }
  compressed.resize(compressedSize);

  std::string png(kPngSignature.begin(), kPngSignature.end());
  std::string header;
  Append32(header, static_cast<std::uint32_t>(raster.width()));
  Append32(header, static_cast<std::uint32_t>(raster.height()));
  // 8 bits a channel, truecolour; deflate, adaptive filtering, no interlace.
  header.append({8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace kelvane
