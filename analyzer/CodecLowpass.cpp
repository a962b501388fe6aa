#include "analyzer/CodecLowpass.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>

namespace kelvane {
namespace {

struct Lowpass {
  std::int32_t rate;   // kbit/s
  std::int32_t hertz;  // where the long-term level falls away
};

// Measured with Debian's encoders (FFmpeg 7.1's own aac, libvorbis 1.3.7 through FFmpeg, libopus
// 1.4): 8 s of stereo pink noise (sox synth pinknoise) encoded at each rate, decoded, and the
// frequency above which the long-term level stays 30 dB below its level at 1 to 4 kHz, at 44.1
// kHz (Opus: 48 kHz; AAC at 48 kHz gave the same within 100 Hz). Vorbis at -q 3 (112 kbit/s
// nominal) and -q 4 (128) match its rates; Opus codes the full band up to 20 kHz from 16 kbit/s
// up, whatever the rate, and fills what it cannot spend bits on with noise.
constexpr Lowpass kAac[] = {{64, 12400},  {96, 15850},  {128, 17250},
                            {160, 17950}, {192, 19300}, {256, 21400}};
constexpr Lowpass kVorbis[] = {{64, 15200},  {96, 16550},  {112, 17250},
                               {128, 18950}, {160, 20350}, {192, 21150}};
constexpr Lowpass kOpus[] = {{16, 20000}};

std::span<const Lowpass> TableOf(CodecFamily family) {
  switch (family) {
    case CodecFamily::kAac:
      return kAac;
    case CodecFamily::kVorbis:
      return kVorbis;
    case CodecFamily::kOpus:
      return kOpus;
    default:
      return {};
  }
}

}  // namespace

CodecFamily CodecFamilyOf(std::string_view codec) {
  // Without a stream line the file is taken for MPEG audio, as kelvane takes every file.
  if (codec.empty() || codec == "mp1" || codec == "mp2" || codec == "mp3")
    return CodecFamily::kMpeg;
  if (codec == "flac" || codec == "alac" || codec == "wavpack" || codec.starts_with("pcm_")) {
    return CodecFamily::kLossless;
  }
  if (codec == "aac") return CodecFamily::kAac;
  if (codec == "vorbis") return CodecFamily::kVorbis;
  if (codec == "opus") return CodecFamily::kOpus;
  return CodecFamily::kOther;
}

std::int32_t CodecLowpass(CodecFamily family, std::int32_t declaredRate) {
  std::span<const Lowpass> table = TableOf(family);
  if (table.empty() || declaredRate <= 0) return -1;
  // Vorbis at a managed rate moves its quality from stretch to stretch, and with it its lowpass:
  // the next lower rate's is still its own (as for LAME's VBR, a band lower).
  if (family == CodecFamily::kVorbis) {
    const auto above = std::find_if(table.begin(), table.end(), [&](const Lowpass& entry) {
      return entry.rate >= declaredRate;
    });
    if (above == table.begin()) return table.front().hertz;
    return std::prev(above)->hertz;
  }
  if (declaredRate <= table.front().rate) return table.front().hertz;
  // Between two measured rates, the lowpass lies on the line between theirs.
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (declaredRate <= table[i].rate) {
      const Lowpass& low = table[i - 1];
      const Lowpass& high = table[i];
      return low.hertz +
             (high.hertz - low.hertz) * (declaredRate - low.rate) / (high.rate - low.rate);
    }
  }
  return table.back().hertz;
}

std::int32_t RateForLowpass(CodecFamily family, std::int32_t wall) {
  std::int32_t best = -1;
  std::int32_t nearest = kLowpassPrecision + 1;
  for (const Lowpass& entry : TableOf(family)) {
    const std::int32_t distance = std::abs(entry.hertz - wall);
    if (distance < nearest) {
      nearest = distance;
      best = entry.rate;
    }
  }
  return best;
}

}  // namespace kelvane
