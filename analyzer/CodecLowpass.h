#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane {

// The kinds of audio the second opinion tells apart: each leaves its own top end.
enum class CodecFamily { kMpeg, kLossless, kAac, kVorbis, kOpus, kOther };

// The family of a codec as FFmpeg names it ("mp3", "flac", "pcm_s16le", "aac", ...); MPEG for
// none named.
CodecFamily CodecFamilyOf(std::string_view codec);

// The lowpass (Hz) that the usual encoder of an AAC, Vorbis or Opus file leaves at its declared
// rate (kbit/s, stereo); for Vorbis that of the next lower rate measured; -1 for the other
// families or an unknown rate.
std::int32_t CodecLowpass(CodecFamily family, std::int32_t declaredRate);

// Hz: how near a lowpass of the table a decoded file's own lies, whatever the music (its rate
// varies a little about the one asked for, and with it the lowpass).
inline constexpr std::int32_t kLowpassPrecision = 400;

// MPEG audio Layers I and II code 32 subbands of equal width, up to half the sample rate.
inline constexpr std::int32_t kMpegSubbands = 32;

// The rate (kbit/s) at which the family's encoder leaves a lowpass within kLowpassPrecision of
// `wall`; -1 when none does.
std::int32_t RateForLowpass(CodecFamily family, std::int32_t wall);

}  // namespace kelvane
