/*
 * Finds the first MPEG frame after any ID3v2 tag and gathers what it and the encoder's header
 * inside it record. The reading goes inwards: tag length, frame header, Xing/Info or VBRI fields,
 * then LAME's extension, with one EncoderHeader passed along and filled at each stage. Later
 * stages rely on earlier ones: the frame's version and channels place the Xing header, and the
 * mode must be settled before the preset is named. The duration is worked out from the filled
 * header.
 */
#include "analyzer/EncoderHeader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/CheckedInput.h"

namespace kelvane {
namespace {

constexpr std::size_t kFrameHeaderBytes = 4;
constexpr std::size_t kId3v2HeaderBytes = 10;
// Enough to find the first frame after a little junk, and its whole encoder header.
constexpr std::size_t kSearchedBytes = 8192;
// Unlike the Xing header's place, this one does not move with the version or the channels.
constexpr std::size_t kVbriOffset = kFrameHeaderBytes + 32;
constexpr std::size_t kLameNameBytes = 9;
constexpr std::size_t kLameMethodAt = 9;
constexpr std::size_t kLameLowpassAt = 10;
constexpr std::size_t kLamePresetAt = 26;
constexpr std::size_t kTableOfContentsBytes = 100;
constexpr std::int32_t kLowpassStep = 100;  // Hz per unit of LAME's lowpass byte

// kbit/s by bit-rate index: MPEG-1 layers I, II, III, then MPEG-2 and 2.5 layer I, and II/III.
constexpr std::array<std::array<std::int16_t, 15>, 5> kBitRates{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<std::int32_t, 3> kMpeg1SampleRates{44100, 48000, 32000};

// LAME's named presets (its preset numbers 1000 to 1007).
constexpr std::array<std::string_view, 8> kNamedPresets{"r3mix",  "standard",      "extreme",
                                                        "insane", "fast standard", "fast extreme",
                                                        "medium", "fast medium"};

// Does no bounds check: the caller must make sure that `size` bytes, at most 4, lie at `at`.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// Text that would run past the end counts as absent, so callers may probe any offset in a short
// buffer.
bool HasText(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return at + text.size() <= bytes.size() &&
         std::equal(
             text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
             [](char expected, std::uint8_t byte) { return byte == std::uint8_t(expected); });
}

// The MPEG version bits: 3 for MPEG-1, 2 for MPEG-2, 0 for MPEG-2.5 (1 is reserved).
struct FrameFields {
  std::uint32_t version = 0;
  std::uint32_t layerBits = 0;
  std::uint32_t rateIndex = 0;
  std::uint32_t sampleIndex = 0;
  bool mono = false;
};

// Eleven set bits mark a frame, but junk can hold them too, so reserved values are refused as
// well. The word 0xFFFB9064 passes: version 3, layer bits 1, rate index 9, sample index 0, not
// mono.
bool ReadFrameFields(std::uint32_t word, FrameFields& fields) {
  if ((word >> 21) != 0x7FF) return false;
  fields.version = (word >> 19) & 3;
  fields.layerBits = (word >> 17) & 3;
  fields.rateIndex = (word >> 12) & 15;
  fields.sampleIndex = (word >> 10) & 3;
  fields.mono = ((word >> 6) & 3) == 3;
  return fields.version != 1 && fields.layerBits != 0 && fields.rateIndex != 15 &&
         fields.sampleIndex != 3;
}

void FillFrame(const FrameFields& fields, EncoderHeader& header) {
  header.frame = true;
  // The layer bits count downwards: 3 is Layer I, 1 is Layer III.
  header.layer = 4 - static_cast<std::int32_t>(fields.layerBits);
  const bool mpeg1 = fields.version == 3;
  const std::size_t table =
      mpeg1 ? static_cast<std::size_t>(header.layer - 1) : (header.layer == 1 ? 3 : 4);
  header.bitRate = kBitRates[table][fields.rateIndex];
  const std::int32_t shift = mpeg1 ? 0 : (fields.version == 2 ? 1 : 2);
  // MPEG-2 halves MPEG-1's rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
  header.sampleRate = kMpeg1SampleRates[fields.sampleIndex] >> shift;
  header.channels = fields.mono ? 1 : 2;
}

std::string Printable(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (byte < 0x20 || byte > 0x7E) break;
    text += static_cast<char>(byte);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PresetName(std::uint32_t preset, EncodingMode mode) {
  // 410 to 500 in steps of 10 are -V9 to -V0; 8 to 320 are the rate of a constant or average
  // one.
  if (preset >= 410 && preset <= 500 && preset % 10 == 0) {
    // 500 gives V0, 460 gives V4 and 410 gives V9.
    return "V" + std::to_string((500 - preset) / 10);
  }
  if (preset >= 8 && preset <= 320) {
    // Any mode but average is named CBR here, so the mode has to be final before this call.
    return (mode == EncodingMode::kAverage ? "ABR " : "CBR ") + std::to_string(preset);
  }
  if (preset >= 1000 && preset < 1000 + kNamedPresets.size()) {
    return std::string(kNamedPresets[preset - 1000]);
  }
  return {};
}

EncodingMode LameMode(std::uint32_t method) {
  switch (method) {
    case 1:
    case 8:
      return EncodingMode::kConstant;
    case 2:
    case 9:
      return EncodingMode::kAverage;
    case 3:
    case 4:
    case 5:
    case 6:
      return EncodingMode::kVariable;
    default:
      return EncodingMode::kUnknown;
  }
}

// LAME's extension after the Xing/Info fields: its name, then the VBR method, the lowpass and,
// 26 bytes on, the preset. Only LAME's own name vouches for its layout; a tag cut short gives
// the fields before the cut.
void ReadLameTag(std::span<const std::uint8_t> bytes, std::size_t at, EncoderHeader& header) {
  if (at >= bytes.size()) return;
  const std::span<const std::uint8_t> tag = bytes.subspan(at);
  header.encoder = Printable(tag.first(std::min<std::size_t>(kLameNameBytes, tag.size())));
  // A name from another encoder is kept, but nothing after it is read. The size check covers both
  // the method byte and the lowpass byte.
  if (!header.encoder.starts_with("LAME") || tag.size() <= kLameLowpassAt) return;
  // The method is in the low four bits. An unknown one leaves the mode that the Xing or Info name
  // gave.
  if (const EncodingMode mode = LameMode(tag[kLameMethodAt] & 15); mode != EncodingMode::kUnknown) {
    header.mode = mode;
  }
  header.lowpass = std::int32_t{tag[kLameLowpassAt]} * kLowpassStep;
  if (tag.size() < kLamePresetAt + 2) return;
  // The preset is the low 11 bits of the two bytes.
  header.preset = PresetName(BigEndian(tag, kLamePresetAt, 2) & 0x7FF, header.mode);
}

void ReadXing(std::span<const std::uint8_t> bytes, std::size_t at, EncoderHeader& header) {
  // A first answer, which a known method in LAME's extension replaces.
  header.mode = HasText(bytes, at, "Xing") ? EncodingMode::kVariable : EncodingMode::kConstant;
  if (at + 8 > bytes.size()) return;
  const std::uint32_t flags = BigEndian(bytes, at + 4, 4);
  // The flags tell which optional fields follow, in this fixed order, and each one present pushes
  // LAME's extension further on. With all four set it starts 8 + 4 + 4 + 100 + 4 = 120 bytes after
  // the start of the Xing name.
  std::size_t next = at + 8;
  if ((flags & 1) != 0) {
    if (next + 4 > bytes.size()) return;
    header.frames = BigEndian(bytes, next, 4);
    next += 4;
  }
  if ((flags & 2) != 0) next += 4;
  if ((flags & 4) != 0) next += kTableOfContentsBytes;
  if ((flags & 8) != 0) next += 4;
  // `next` may lie past the end by now; ReadLameTag checks that first.
  ReadLameTag(bytes, next, header);
}

}  // namespace

std::uint64_t Id3v2Length(std::span<const std::uint8_t> start) {
  if (start.size() < kId3v2HeaderBytes || !HasText(start, 0, "ID3")) return 0;
  std::uint64_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if ((start[i] & 0x80) != 0) return 0;  // not a synchsafe size: not a tag
    // Each byte carries seven bits: 0, 0, 2, 1 gives 2 * 128 + 1 = 257.
    size = (size << 7) | start[i];
  }
  const bool footer = (start[5] & 0x10) != 0;
  // The stored size counts neither the 10-byte header nor the footer of the same length.
  return kId3v2HeaderBytes + size + (footer ? kId3v2HeaderBytes : 0);
}

EncoderHeader ParseEncoderHeader(std::span<const std::uint8_t> bytes) {
  EncoderHeader header;
  // Moves one byte at a time, since junk before the frame can have any length. If no frame turns
  // up, `frame` stays false.
  for (std::size_t at = 0; at + kFrameHeaderBytes <= bytes.size(); ++at) {
    FrameFields fields;
    if (!ReadFrameFields(BigEndian(bytes, at, kFrameHeaderBytes), fields)) continue;
    FillFrame(fields, header);
    header.audioStart = at;
    // The encoder headers read below sit in Layer III frames.
    if (header.layer != 3) return header;
    const std::span<const std::uint8_t> frame = bytes.subspan(at);
    // The side information that precedes the Xing/Info header: 32 or 17 bytes for MPEG-1,
    // 17 or 9 for MPEG-2 and 2.5.
    const bool mpeg1 = fields.version == 3;
    const std::size_t side = mpeg1 ? (fields.mono ? 17 : 32) : (fields.mono ? 9 : 17);
    // 36 for MPEG-1 stereo, 21 for MPEG-1 mono or MPEG-2 stereo, 13 for MPEG-2 mono.
    const std::size_t xing = kFrameHeaderBytes + side;
    if (HasText(frame, xing, "Xing") || HasText(frame, xing, "Info")) {
      ReadXing(frame, xing, header);
    } else if (HasText(frame, kVbriOffset, "VBRI")) {
      header.mode = EncodingMode::kVariable;
      header.encoder = "VBRI";
      // The four-byte count starts 14 bytes into the VBRI header, so 18 bytes of it must be there.
      if (frame.size() >= kVbriOffset + 18) header.frames = BigEndian(frame, kVbriOffset + 14, 4);
    }
    return header;
  }
  return header;
}

EncoderHeader ReadEncoderHeader(const platform::CheckedInput& input) {
  std::array<std::uint8_t, kId3v2HeaderBytes> start{};
  const std::size_t read = input.ReadAt(0, start);
  const std::uint64_t tag = Id3v2Length(std::span(start).first(read));
  std::vector<std::uint8_t> bytes(kSearchedBytes);
  // Cuts the buffer to the bytes read, so that its zero filling is not parsed as file content.
  bytes.resize(input.ReadAt(tag, bytes));
  EncoderHeader header = ParseEncoderHeader(bytes);
  // The parser counts from the end of the tag; this makes the offset one within the file.
  header.audioStart += tag;
  return header;
}

double DurationSeconds(const EncoderHeader& header, std::uint64_t fileBytes) {
  if (!header.frame || header.sampleRate <= 0) return 0;
  if (header.frames > 0) {
    // Layer III frames hold 1152 samples in MPEG-1, whose lowest rate is 32000 Hz, and 576 in the
    // lower versions. 1000 frames at 44100 Hz last about 26.1 s.
    const std::int32_t perFrame =
        header.layer == 1 ? 384 : (header.layer == 2 || header.sampleRate >= 32000 ? 1152 : 576);
    return static_cast<double>(header.frames) * perFrame / header.sampleRate;
  }
  // Free format has no rate to divide by, and the size check keeps the unsigned subtraction below
  // from wrapping.
  if (header.bitRate <= 0 || fileBytes <= header.audioStart) return 0;
  // Takes the first frame's rate for the whole file: 1,600,000 bytes at 128 kbit/s give 100 s.
  return static_cast<double>(fileBytes - header.audioStart) * 8 / (header.bitRate * 1000.0);
}

std::string_view EncodingModeName(EncodingMode mode) {
  switch (mode) {
    case EncodingMode::kConstant:
      return "cbr";
    case EncodingMode::kVariable:
      return "vbr";
    case EncodingMode::kAverage:
      return "abr";
    case EncodingMode::kUnknown:
      break;
  }
  return {};
}

}  // namespace kelvane
