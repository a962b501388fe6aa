#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// Reads an integer by fixed rules, whatever the locale: white space (the blank and the characters
// TAB to CR) around it, at most one leading '+' or '-', then decimal digits. 0 for anything else,
// including a number outside the 32-bit range.
std::int32_t ReadInvariantInteger(std::string_view text);

// Takes the sample rate (Hz) and the declared bit rate (kbit/s) from the first stream line of
// FFmpeg's error output, as in "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp,
// 128 kb/s". When a line begins with "Input #0", only the lines after the first such line count.
// A value stays as it was when the line does not give it. Throws std::out_of_range
// for a piece ending in "Hz" that is too short to hold a rate.
void ReadStreamParameters(std::string_view errorOutput, std::int32_t& sampleRate,
                          std::int32_t& bitRate);

// What FFmpeg says of its input beside the rates: the container ("flac", "wav", "mov,mp4,m4a,...",
// "ogg"), the codec of the first audio stream ("mp3", "aac", "flac", "pcm_s24le", ...), its profile
// ("LC", "HE-AAC"; empty when none), the bits of each sample a lossless codec keeps, the declared
// rate (kbit/s) of the stream or else of the whole input, the length and the channels.
struct StreamDescription {
  std::string format;
  std::string codec;
  std::string profile;
  std::int32_t bitDepth = -1;  // -1 when not given or not meaningful (a lossy codec's)
  std::int32_t bitRate = -1;   // -1 when neither line gives it
  double seconds = 0;          // 0 when not given
  std::int32_t channels = -1;  // 1 for "mono", 2 for "stereo"; -1 for any other layout
  // The input's own "encoder" tag, the program that wrote the file ("Lavf59.27.100" for FFmpeg,
  // "iTunes 12.9.4.102"); empty without one.
  std::string encoderTag;
};

// Reads the description from FFmpeg's error output ("Input #0, flac, from 'fd:':", then
// "  Duration: 00:00:19.64, start: 0.000000, bitrate: 452 kb/s" and
// "  Stream #0:0: Audio: flac, 44100 Hz, stereo, s32 (24 bit)", and between the first two the
// input's tags, such as "    encoder         : Lavf59.27.100"), by the same rules as
// ReadStreamParameters; what a line does not give stays unknown.
StreamDescription ReadStreamDescription(std::string_view errorOutput);

}  // namespace kelvane
