#include "analyzer/SpectrumPicture.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

#include "analyzer/ErrorCodes.h"
#include "platform/FileSystem.h"

namespace kelvane {
namespace {

// A picture that ends before its rows do.
struct EndOfPicture : std::runtime_error {
  EndOfPicture() : std::runtime_error("the picture ends early") {}
};

// Reads a file byte by byte through a 4096-byte buffer.
class BufferedReader {
 public:
  explicit BufferedReader(const std::string& path) : file_(path) {}

  std::uint8_t Byte() {
    if (next_ == end_) Refill();
    return buffer_[next_++];
  }

  // Up to `count` bytes straight from the buffer (at least one), refilling it when empty.
  std::span<const std::uint8_t> Take(std::size_t count) {
    if (next_ == end_) Refill();
    const std::size_t taken = std::min(count, end_ - next_);
    const std::span<const std::uint8_t> bytes(buffer_.data() + next_, taken);
    next_ += taken;
    return bytes;
  }

  std::uint32_t LittleEndian(int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t{Byte()} << (8 * i);
    return value;
  }

  // Skips bytes; reading past the end fails only when a byte is read.
  void Skip(std::int64_t count) {
    const std::int64_t buffered = static_cast<std::int64_t>(end_ - next_);
    if (count <= buffered) {
      next_ += static_cast<std::size_t>(count);
      return;
    }
    MoveTo(position_ + (count - buffered));
  }

  void MoveTo(std::int64_t offset) {
    file_.Seek(offset);
    position_ = offset;
    next_ = end_ = 0;
  }

 private:
  void Refill() {
    end_ = file_.Read(buffer_);
    next_ = 0;
    if (end_ == 0) throw EndOfPicture{};
    position_ += static_cast<std::int64_t>(end_);
  }

  platform::InputFile file_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::int64_t position_ = 0;  // file offset just after the buffered bytes
};

std::int32_t AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER, which has the fields below
constexpr std::uint32_t kGreyLevels = 256;

// Whether the rest of the header (read up to the bits per pixel) and the palette are those of
// 8-bit grey as FFmpeg writes it: no compression, the 256 levels in order.
bool IsEightBitGrey(BufferedReader& reader, std::uint32_t headerSize) {
  if (headerSize < kInfoHeaderSize) return false;
  if (reader.LittleEndian(4) != 0) return false;  // compression
  reader.Skip(12);                                // image size, resolution
  const std::uint32_t colours = reader.LittleEndian(4);
  if (colours != 0 && colours != kGreyLevels) return false;
  reader.MoveTo(kFileHeaderSize + headerSize);
  for (std::uint32_t level = 0; level < kGreyLevels; ++level) {
    // Blue, green, red and a reserved byte.
    const std::uint32_t entry = reader.LittleEndian(4);
    if ((entry & 0xFFFFFF) != level * 0x010101) return false;
  }
  return true;
}

std::int32_t ScanRows(BufferedReader& reader, std::uint8_t threshold, float ratio,
                      const std::optional<PictureSize>& expected) {
  if (reader.LittleEndian(2) != kBitmapSignature) return error::kIncorrectSpectrumImageType;
  reader.Skip(8);
  const std::int32_t pixelOffset = AsSigned(reader.LittleEndian(4));
  const std::uint32_t headerSize = reader.LittleEndian(4);
  const std::int32_t width = AsSigned(reader.LittleEndian(4));
  const std::int32_t height = AsSigned(reader.LittleEndian(4));
  reader.Skip(2);  // planes
  if (reader.LittleEndian(2) != kGreyBitsPerPixel) return error::kIncorrectSpectrumPixelFormat;
  if (expected) {
    if (!IsEightBitGrey(reader, headerSize)) return error::kIncorrectSpectrumPixelFormat;
    if (width != expected->width || height != expected->height) {
      return error::kAnalyzeSpectrumFailed;
    }
  }
  // Rows stored top-down (a negative height), or a negative width, are not a picture of ours.
  if (height < 0 || width < 0) return error::kAnalyzeSpectrumFailed;
  // A row without pixels never qualifies: no need to walk a height of millions.
  if (width == 0) return height;

  // In single precision: 60 x 0.9f is exactly 54, where a double product would truncate to 53.
  const float product = static_cast<float>(width) * ratio;
  const auto limit = static_cast<std::int32_t>(product);
  const std::int32_t padding = (4 - width % 4) % 4;

  reader.MoveTo(pixelOffset);
  for (std::int32_t row = 0; row < height; ++row) {
    // The row qualifies at the dark pixel that makes the count reach the limit. Counting a
    // buffered run of pixels at once gives the same answer before anything further is read;
    // a run without a dark pixel never qualifies it (that matters for a limit of 0).
    std::int32_t dark = 0;
    for (auto left = static_cast<std::size_t>(width); left > 0;) {
      const std::span<const std::uint8_t> pixels = reader.Take(left);
      const auto darkInRun = static_cast<std::int32_t>(
          std::count_if(pixels.begin(), pixels.end(),
                        [threshold](std::uint8_t level) { return level < threshold; }));
      dark += darkInRun;
      if (darkInRun > 0 && dark >= limit) return row;
      left -= pixels.size();
    }
    reader.Skip(padding);
  }
  return height;
}

}  // namespace

std::int32_t AnalyzeSpectrumFile(const std::string& path, std::uint8_t threshold, float ratio,
                                 const std::optional<PictureSize>& expected) {
  if (!platform::IsFile(path)) return error::kSpectrumFileNotFound;
  try {
    BufferedReader reader(path);
    return ScanRows(reader, threshold, ratio, expected);
  } catch (const std::exception&) {
    return error::kAnalyzeSpectrumFailed;
  }
}

}  // namespace kelvane
