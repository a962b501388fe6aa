#include "spectrum/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontend/ParallelLoop.h"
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
// The zlib header of a stream at that level: deflate with a 32 KB window, "fastest".
constexpr char kZlibHeader[] = {0x78, 0x01};

// The data as one zlib stream, compressed in pieces at once as pigz does: each piece a raw
// deflate stream that a full flush ends on a byte boundary with no reference to the piece
// before, the last one finished, then the Adler-32 of the whole, combined from the pieces'. The
// picture is on the check's path, and zlib's fastest level spends 20 to 30 ms on a picture on one
// processor: about 13 ms in four pieces at once, 7 ms in eight.
constexpr std::size_t kPieces = 8;
std::string Deflated(const std::vector<std::uint8_t>& data) {
  const std::size_t pieceSize = (data.size() + kPieces - 1) / kPieces;
  const auto start = [&](std::size_t piece) { return std::min(piece * pieceSize, data.size()); };
  const auto size = [&](std::size_t piece) { return start(piece + 1) - start(piece); };
  std::vector<std::string> pieces(kPieces);
  std::vector<uLong> checksums(kPieces);
  ForEachInParallel(kPieces, static_cast<int>(kPieces), [&](std::size_t piece) {
    const bool last = piece + 1 == kPieces;
    z_stream stream{};
    if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("zlib could not start compressing the picture");
    }
    // The bound of a finished stream, and room for the flush's empty block.
    std::string out(deflateBound(&stream, static_cast<uLong>(size(piece))) + 16, '\0');
    stream.next_in = const_cast<Bytef*>(data.data() + start(piece));
    stream.avail_in = static_cast<uInt>(size(piece));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(stream.total_out);
    const bool complete = stream.avail_in == 0 && result == (last ? Z_STREAM_END : Z_OK);
    deflateEnd(&stream);
    if (!complete) throw std::runtime_error("zlib could not compress the picture");
    checksums[piece] =
        adler32(adler32(0, nullptr, 0), data.data() + start(piece), static_cast<uInt>(size(piece)));
    pieces[piece] = std::move(out);
  });
  // An interruption starts no further piece; a piece that ran is never empty.
  if (std::any_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.empty(); })) {
    throw std::runtime_error("the picture's compression was interrupted");
  }
  std::string stream(kZlibHeader, sizeof kZlibHeader);
  uLong checksum = adler32(0, nullptr, 0);
  for (std::size_t piece = 0; piece < kPieces; ++piece) {
    stream += pieces[piece];
    checksum = adler32_combine(checksum, checksums[piece], static_cast<z_off_t>(size(piece)));
  }
  Append32(stream, static_cast<std::uint32_t>(checksum));
  return stream;
}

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
  std::string png(kPngSignature.begin(), kPngSignature.end());
  std::string header;
  Append32(header, static_cast<std::uint32_t>(raster.width()));
  Append32(header, static_cast<std::uint32_t>(raster.height()));
  // 8 bits a channel, truecolour; deflate, the filters of each row, no interlace.
  header.append({8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", Deflated(filtered));
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace kelvane
