#pragma once

#include <cstdint>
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

}  // namespace kelvane
