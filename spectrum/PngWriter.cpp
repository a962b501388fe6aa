#include "spectrum/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frontend/ParallelLoop.h"
#include "spectrum/PictureFile.h"
#include "spectrum/Raster.h"

namespace kelvane {
namespace {

// A big-endian 32-bit number at `at`.
void Put32(std::string& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void Append32(std::string& out, std::uint32_t value) {
  out.append(4, '\0');
  Put32(out, out.size() - 4, value);
}

// A chunk: its length, type, data and the CRC of the type and data. The data is appended in
// place by `data`, so that the picture's compressed rows go straight into the file.
template <typename AppendData>
void AppendChunk(std::string& out, std::string_view type, AppendData data) {
  const std::size_t length = out.size();
  Append32(out, 0);
  const std::size_t start = out.size();
  out.append(type);
  data(out);
  Put32(out, length, static_cast<std::uint32_t>(out.size() - start - type.size()));
  Append32(out,
           static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                                            static_cast<uInt>(out.size() - start))));
}

// zlib's fastest level: the spectrum's noise compresses little better at the slower ones (a
// tenth smaller at level 3 in twice the time), and the picture's time counts against every
// check. Its default strategy: on the picture Z_RLE gives half as many bytes more in the same
// time, Z_HUFFMAN_ONLY three quarters more in more time (every byte a symbol), Z_FILTERED is the
// default at this level, and a smaller window or hash is slower (the window slides more often).
constexpr int kCompressionLevel = 1;
// The zlib header of a stream at that level: deflate with a 32 KB window, "fastest".
constexpr char kZlibHeader[] = {0x78, 0x01};

// The rows, each after its filter type, as one zlib stream, compressed in pieces at once as pigz
// does: each piece (a run of rows) a raw deflate stream that a full flush ends on a byte boundary
// with no reference to the piece before, the last one finished, then the Adler-32 of the whole,
// combined from the pieces'. The picture is on the check's path, and zlib's fastest level spends
// 20 to 30 ms on a picture on one processor: about 13 ms in four pieces at once, 7 ms in eight.
// The pieces are four times as many as run at once, taken in turn as threads come free: the
// spectrum's loud rows cost ten times its black ones, and eight equal pieces waited for the
// loudest (1306x640, 8 processors: 13.3 to 10.0 ms for 0.6 % more bytes).
// The rows go to zlib from the picture itself and each piece into a buffer that only its output
// touches: a filtered copy of the picture and output buffers cleared to their bound were a few
// megabytes of fresh pages, faulted in and cleared for each picture; the pieces are then put
// straight into the file (a stream of their own first was 600 KB more to fault in and copy).
constexpr int kThreads = 8;
constexpr std::size_t kPieces = 4 * kThreads;
struct Deflated {
  std::vector<std::unique_ptr<Bytef[]>> pieces;
  std::vector<uLong> sizes;
  uLong checksum;  // of the rows, each after its filter type
  std::size_t size() const { return std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}); }
};
Deflated Deflate(const Raster& raster) {
  const auto rows = static_cast<std::size_t>(raster.height());
  const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 3;
  const auto first = [&](std::size_t piece) { return piece * rows / kPieces; };
  const auto size = [&](std::size_t piece) {
    return (first(piece + 1) - first(piece)) * (rowBytes + 1);
  };
  std::vector<std::unique_ptr<Bytef[]>> pieces(kPieces);
  std::vector<uLong> sizes(kPieces), checksums(kPieces);
  ForEachInParallel(kPieces, kThreads, [&](std::size_t piece) {
    const bool last = piece + 1 == kPieces;
    z_stream stream{};
    if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("zlib could not start compressing the picture");
    }
    // The bound of a finished stream, and room for the flush's empty block.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(size(piece))) + 16;
    std::unique_ptr<Bytef[]> out = std::make_unique_for_overwrite<Bytef[]>(bound);
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(bound);
    uLong checksum = adler32(0, nullptr, 0);
    // Whether zlib took all of the bytes (it has room for all it makes of them).
    const auto take = [&](const Bytef* bytes, std::size_t count) {
      stream.next_in = const_cast<Bytef*>(bytes);
      stream.avail_in = static_cast<uInt>(count);
      checksum = adler32(checksum, bytes, static_cast<uInt>(count));
      return deflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_in == 0;
    };
    bool complete = true;
    for (std::size_t row = first(piece); row < first(piece + 1) && complete; ++row) {
      // Each row after its filter type, 0 (none): on the spectrum's noise, zlib's fastest level
      // gives smaller files from the rows as they are than from their differences, in no more
      // time.
      static constexpr Bytef kFilterNone = 0;
      complete =
          take(&kFilterNone, 1) && take(raster.Row(static_cast<std::int32_t>(row)), rowBytes);
    }
    complete = complete &&
               deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH) == (last ? Z_STREAM_END : Z_OK);
    sizes[piece] = stream.total_out;
    deflateEnd(&stream);
    if (!complete) throw std::runtime_error("zlib could not compress the picture");
    checksums[piece] = checksum;
    pieces[piece] = std::move(out);
  });
  // An interruption starts no further piece.
  if (std::any_of(pieces.begin(), pieces.end(), [](const auto& piece) { return !piece; })) {
    throw std::runtime_error("the picture's compression was interrupted");
  }
  uLong checksum = adler32(0, nullptr, 0);
  for (std::size_t piece = 0; piece < kPieces; ++piece) {
    checksum = adler32_combine(checksum, checksums[piece], static_cast<z_off_t>(size(piece)));
  }
  return {std::move(pieces), std::move(sizes), checksum};
}

// The zlib stream: its header, the pieces, the Adler-32 of the rows.
void AppendStream(std::string& out, const Deflated& deflated) {
  out.append(kZlibHeader, sizeof kZlibHeader);
  for (std::size_t piece = 0; piece < kPieces; ++piece) {
    out.append(reinterpret_cast<const char*>(deflated.pieces[piece].get()), deflated.sizes[piece]);
  }
  Append32(out, static_cast<std::uint32_t>(deflated.checksum));
}

}  // namespace

std::string EncodePng(const Raster& raster) {
  std::string header;
  Append32(header, static_cast<std::uint32_t>(raster.width()));
  Append32(header, static_cast<std::uint32_t>(raster.height()));
  // 8 bits a channel, truecolour; deflate, the filters of each row, no interlace.
  header.append({8, 2, 0, 0, 0});
  const Deflated deflated = Deflate(raster);
  std::string png(kPngSignature.begin(), kPngSignature.end());
  // The signature, three chunks of 12 bytes besides their data, and the zlib stream's header
  // and checksum besides the pieces.
  png.reserve(png.size() + 3 * 12 + header.size() + sizeof kZlibHeader + 4 + deflated.size());
  AppendChunk(png, "IHDR", [&](std::string& out) { out.append(header); });
  AppendChunk(png, "IDAT", [&](std::string& out) { AppendStream(out, deflated); });
  AppendChunk(png, "IEND", [](std::string&) {});
  return png;
}

}  // namespace kelvane
