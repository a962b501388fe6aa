#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

namespace platform {
class CheckedInput;
}

// How the encoder spent its bits, as the file's first frame records it.
enum class EncodingMode { kUnknown, kConstant, kVariable, kAverage };

// "cbr", "vbr" or "abr"; empty when unknown.
std::string_view EncodingModeName(EncodingMode mode);

// What an MP3 file says about its own encoding: the first frame's header, and the Xing/Info or
// VBRI header with LAME's extension where there is one. These are the last encoder's settings,
// so they give what the audio should show, never evidence of what it does show.
struct EncoderHeader {
  bool frame = false;           // whether a frame header was found at all
  std::int32_t layer = 0;       // 1, 2 or 3
  std::int32_t sampleRate = 0;  // Hz
  std::int32_t channels = 0;    // 1 or 2
  std::int32_t bitRate = 0;     // the first frame's, kbit/s (0: free format)
  EncodingMode mode = EncodingMode::kUnknown;
  std::string encoder;           // such as "LAME3.100"; printable characters only, may be empty
  std::int32_t lowpass = 0;      // Hz, as LAME records it (in steps of 100 Hz); 0 when none
  std::string preset;            // such as "V2", "ABR 160", "extreme"; empty when none
  std::int64_t frames = 0;       // the number of frames the header counts; 0 when it does not
  std::uint64_t audioStart = 0;  // the offset of the first frame in the file
};

// The length of an ID3v2 tag that starts the file (header, body and footer), or 0.
std::uint64_t Id3v2Length(std::span<const std::uint8_t> start);

// Reads the header of the first frame in `bytes` (which start at the audio, after any tag) and
// the encoder's header inside that frame. Bytes that end early or lie give what they can and
// leave the rest unknown.
EncoderHeader ParseEncoderHeader(std::span<const std::uint8_t> bytes);

// The same from the open file, past any ID3v2 tag.
EncoderHeader ReadEncoderHeader(const platform::CheckedInput& input);

// The number of seconds of audio, from the frame count or else from the file's size and the
// first frame's bit rate; 0 when neither is known.
double DurationSeconds(const EncoderHeader& header, std::uint64_t fileBytes);

}  // namespace kelvane
