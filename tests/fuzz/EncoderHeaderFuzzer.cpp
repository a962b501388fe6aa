// Feeds arbitrary bytes to the encoder's header reader as the start of an MP3 file's audio, and
// checks that what it reads stays within what the fields can hold.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "analyzer/EncoderHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const kelvane::EncoderHeader header = kelvane::ParseEncoderHeader(bytes);
  if (kelvane::Id3v2Length(bytes) > 10 + (1U << 28) + 10) std::abort();
  if (!header.frame) {
    if (header.layer != 0 || !header.encoder.empty() || header.lowpass != 0) std::abort();
    return 0;
  }
  if (header.layer < 1 || header.layer > 3 || header.channels < 1 || header.channels > 2 ||
      header.sampleRate < 8000 || header.sampleRate > 48000 || header.bitRate < 0 ||
      header.bitRate > 448 || header.audioStart + 4 > size) {
    std::abort();
  }
  // LAME's name is at most 9 printable characters; its lowpass byte at most 255 x 100 Hz.
  if (header.encoder.size() > 9 || header.lowpass < 0 || header.lowpass > 25500) std::abort();
  for (const char c : header.encoder) {
    if (c < 0x20 || c > 0x7E) std::abort();
  }
  if (header.frames < 0 || header.frames > 0xFFFFFFFFLL) std::abort();
  if (kelvane::DurationSeconds(header, size) < 0) std::abort();
  return 0;
}
