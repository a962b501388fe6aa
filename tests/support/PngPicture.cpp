/*
 * Decodes a PNG file into packed RGB bytes so that tests can compare single pixels. ReadPng walks
 * the chunks, takes the size from IHDR and gathers the IDAT bodies; after IEND it inflates them in
 * one go and passes the result to Unfilter, which needs width and height already set. A failed
 * check returns a fresh picture with only `problem` filled, so look at that before calling At.
 */
#include "tests/support/PngPicture.h"

#include <zlib.h>

#include <cstdlib>
#include <string_view>

#include "tests/support/ScratchFolder.h"

namespace kelvane::test {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr int kBytesPerPixel = 3;

std::uint32_t BigEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bits. Bytes 00
  // 00 01 02 give 258.
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

int Paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  // Ties go to left, then up; the encoder uses the same order, so changing it would corrupt
  // pixels. Left 10, up 20, upper left 15 give estimate 15 and distances 5, 5 and 0, so 15 is
  // returned.
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the filter of every row (its first byte names it) into `picture.pixels`.
bool Unfilter(const std::string& data, RgbPicture& picture) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * kBytesPerPixel;
  // One filter byte precedes each row: a 2x2 picture has a stride of 6 and needs 14 bytes. The
  // exact match keeps the reads below within `data`.
  if (data.size() != (stride + 1) * static_cast<std::size_t>(picture.height)) return false;
  picture.pixels.assign(stride * picture.height, '\0');
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char filter = data[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      const int raw = static_cast<unsigned char>(data[y * (stride + 1) + 1 + i]);
      const auto got = [&](int row, std::size_t column) {
        // Predictions use restored bytes, not filtered ones, which works because rows and columns
        // are filled in rising order. The row above the first counts as zeros.
        return row < 0 ? 0 : static_cast<unsigned char>(picture.pixels[row * stride + column]);
      };
      const int left = i >= kBytesPerPixel ? got(y, i - kBytesPerPixel) : 0;
      const int up = got(y - 1, i);
      const int upLeft = i >= kBytesPerPixel ? got(y - 1, i - kBytesPerPixel) : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          predicted = (left + up) / 2;
          break;
        case 4:
          predicted = Paeth(left, up, upLeft);
          break;
        default:
          return false;
      }
      // Filtering works modulo 256: raw 250 with prediction 10 gives 4.
      picture.pixels[y * stride + i] = static_cast<char>((raw + predicted) & 0xFF);
    }
  }
  return true;
}

}  // namespace

std::uint32_t RgbPicture::At(int x, int y) const {
  // There is no range check: x and y must lie inside the picture.
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * kBytesPerPixel;
  return static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[at])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[at + 1])) << 8 |
         static_cast<unsigned char>(pixels[at + 2]);
}

RgbPicture ReadPng(const std::string& path) {
  RgbPicture picture;
  const std::string file = ReadTextFile(path);
  std::string_view rest(file);
  if (!rest.starts_with(kSignature)) return {.problem = "no PNG signature"};
  rest.remove_prefix(kSignature.size());
  std::string compressed;
  bool ended = false;
  while (!ended) {
    if (rest.size() < 12) return {.problem = "a chunk is cut short"};
    const std::uint32_t length = BigEndian(rest);
    // The 12 bytes are length, type and CRC around the body. Adding in std::size_t keeps a huge
    // length from wrapping in 32 bits where that type is wider.
    if (rest.size() < 12 + std::size_t{length}) return {.problem = "a chunk is cut short"};
    const std::string_view type = rest.substr(4, 4);
    const std::string_view body = rest.substr(8, length);
    const auto* typeAndBody = reinterpret_cast<const Bytef*>(rest.data() + 4);
    // The CRC covers the type and the body but not the length field, hence the start at offset 4.
    if (crc32(0, typeAndBody, length + 4) != BigEndian(rest.substr(8 + length))) {
      return {.problem = "the CRC of a chunk " + std::string(type) + " is wrong"};
    }
    if (type == "IHDR") {
      picture.width = static_cast<int>(BigEndian(body));
      picture.height = static_cast<int>(BigEndian(body.substr(4)));
      // 8 bits per sample, RGB, deflate, adaptive filters, not interlaced.
      if (body.substr(8) != std::string_view("\x08\x02\x00\x00\x00", 5)) {
        return {.problem = "not 8-bit RGB without interlacing"};
      }
    } else if (type == "IDAT") {
      // The deflate stream may be split between IDAT chunks at any byte, so the parts are joined
      // before inflating.
      compressed += body;
    } else if (type == "IEND") {
      ended = true;
    }
    rest.remove_prefix(12 + length);
  }
  std::string data(
      static_cast<std::size_t>(picture.width) * kBytesPerPixel * picture.height + picture.height,
      '\0');
  // On entry `size` is the room in `data`, afterwards the bytes written; a stream that is too
  // short is then caught by the size check in Unfilter.
  uLongf size = data.size();
  if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size,
                 reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK) {
    return {.problem = "the compressed data is damaged"};
  }
  data.resize(size);
  if (!Unfilter(data, picture)) return {.problem = "the rows do not fit the header"};
  return picture;
}

}  // namespace kelvane::test
