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
  Append32(out,
           static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                                            static_cast<uInt>(out.size() - start))));
}

// zlib's fastest level: the spectrum's noise compresses little better at the slower ones (a
// tenth smaller at level 3 in twice the time), and the picture's time counts against every
// check.
constexpr int kCompressionLevel = 1;

}  // namespace

std::string EncodePng(const Raster& raster) {
  // Each row after its filter type, 0 (none): on the spectrum's noise, zlib's fastest level
  // gives smaller files from the rows as they are than from their differences, in no more time.
  const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 3;
  std::vector<std::uint8_t> filtered((rowBytes + 1) * raster.height());
  std::uint8_t* out = filtered.data();
  for (std::int32_t y = 0; y < raster.height(); ++y) {
    *out++ = 0;
    out = std::copy_n(raster.Row(y), rowBytes, out);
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
  // 8 bits a channel, truecolour; deflate, the filters of each row, no interlace.
  header.append({8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace kelvane
