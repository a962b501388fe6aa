#include "analyzer/Assessment.h"

#include <algorithm>
#include <cmath>

#include "analyzer/BandTable.h"
#include "analyzer/EncoderHeader.h"
#include "analyzer/WallAnalysis.h"

namespace kelvane {
namespace {

// A file shorter than this gives too few stretches of time to tell a wall from a note.
constexpr double kShortest = 2.0;
// Too little of the file holds music to judge.
constexpr double kLeastAudible = 0.1;
// A wall this far below the expected lowpass (at least 1 kHz, or 6 %) is not the encoder's own.
constexpr std::int32_t kLeastGap = 1000;
constexpr double kGapShare = 0.06;
// An encoder's lowpass keeps short of the highest frequency the sample rate carries.
constexpr double kNyquistShare = 0.95;
// From this expected lowpass up, a source that kept as much (MP3 at 320 kbit/s, Opus) leaves
// the same audio as the file's own encoder: what no lowpass can tell apart is said.
constexpr std::int32_t kHiddenSources = 19500;
constexpr std::string_view kHiddenNote =
    "; a source that kept 20 kHz (Opus, MP3 at 320 kbit/s) would look the same";
// The share of the music in which a wall below Vorbis's lowpass must show to be a source's.
constexpr double kVorbisRecurringShare = 0.9;
// A lossless file made from a 44.1 or 48 kHz recording keeps that rate's own top end: a wall in
// the last tenth below its half (the resampler's lowpass) names the rate it was made from.
constexpr std::int32_t kSourceRates[] = {44100, 48000, 88200, 96000};
constexpr double kResamplerShare = 0.9;
// The "encoder" tags FFmpeg's libraries write: the AAC encoder whose lowpass was measured.
constexpr std::string_view kFfmpegFormatTag = "Lavf";
constexpr std::string_view kFfmpegCodecTag = "Lavc";

// The value with one decimal, such as "16.8".
std::string WithTenths(double value) {
  const auto tenths = static_cast<std::int32_t>(std::lround(value * 10));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Kilohertz(std::int32_t hertz) { return WithTenths(hertz / 1000.0) + " kHz"; }

std::string Percent(double share) { return std::to_string(std::lround(share * 100)) + " %"; }

// Layer II leaves out the subbands above a limit that the rate per channel sets.
std::int32_t SubbandLimit(std::int32_t perChannel, std::int32_t sampleRate) {
  if (perChannel < 56) return sampleRate == 32000 ? 12 : 8;
  if (sampleRate == 48000 || perChannel < 96) return 27;
  return 30;
}

// The lowest frequency at which the band table accepts the rate.
std::int32_t BandTableLowpass(std::int32_t rate) {
  for (const std::int32_t limit : FrequencyBandLimits()) {
    const std::int32_t estimate = EstimateBitrateFromFrequency(limit);
    if (estimate > 0 && IsDeclaredRateAccepted(rate, estimate)) return limit;
  }
  return -1;
}

Assessment Unreliable(std::string reason) {
  return {AssessmentKind::kUnreliable, -1, -1, std::move(reason)};
}

std::string_view FamilyName(CodecFamily family) {
  switch (family) {
    case CodecFamily::kAac:
      return "AAC";
    case CodecFamily::kVorbis:
      return "Vorbis";
    case CodecFamily::kOpus:
      return "Opus";
    default:
      return "MP3";
  }
}

// The lower sample rate whose top end sits at the wall of a file at `sampleRate`: its source's,
// before the file was upsampled; -1 when none does.
std::int32_t UpsampledFrom(std::int32_t wall, std::int32_t sampleRate) {
  for (const std::int32_t rate : kSourceRates) {
    if (rate < sampleRate && wall >= rate / 2 * kResamplerShare && wall <= rate / 2) return rate;
  }
  return -1;
}

// Which lossy sources leave a wall where a lossless file has one.
std::string LossySources(std::int32_t wall, std::int32_t& fitsRate) {
  fitsRate = EstimateBitrateFromFrequency(wall);
  std::string fits;
  if (fitsRate > 0) fits = "MP3 at " + std::to_string(fitsRate) + " kbit/s";
  for (const CodecFamily family : {CodecFamily::kAac, CodecFamily::kVorbis}) {
    if (const std::int32_t rate = RateForLowpass(family, wall); rate > 0) {
      fits += (fits.empty() ? "" : ", ") + std::string(FamilyName(family)) + " at " +
              std::to_string(rate) + " kbit/s";
    }
  }
  return fits.empty() ? std::string() : ": it fits a lossy source (" + fits + ")";
}

}  // namespace

std::string_view AssessmentName(AssessmentKind kind) {
  switch (kind) {
    case AssessmentKind::kConsistent:
      return "consistent";
    case AssessmentKind::kLossySourced:
      return "lossy-sourced";
    case AssessmentKind::kUnreliable:
      break;
  }
  return "unreliable";
}

std::int32_t ExpectedLowpass(const EncoderHeader& header, std::int32_t declaredRate,
                             std::int32_t sampleRate) {
  if (sampleRate <= 0) sampleRate = header.sampleRate;
  if (sampleRate <= 0) return -1;
  const auto nyquist = static_cast<std::int32_t>(sampleRate / 2 * kNyquistShare);
  if (header.lowpass > 0) return std::min(header.lowpass, nyquist);
  if (declaredRate <= 0) return -1;
  const std::int32_t channels = std::max(header.channels, 1);
  if (header.layer == 2) {
    return std::min(
        SubbandLimit(declaredRate / channels, sampleRate) * sampleRate / 2 / kMpegSubbands,
        nyquist);
  }
  // A mono file keeps the bandwidth of a stereo one at twice its rate.
  std::int32_t rate = std::min(declaredRate * (3 - channels), 320);
  std::int32_t expected = BandTableLowpass(rate);
  // A variable rate's average falls between the table's rates: one band lower is still its own.
  if (header.mode == EncodingMode::kVariable || header.mode == EncodingMode::kAverage) {
    const auto limits = FrequencyBandLimits();
    const auto band = std::find(limits.begin(), limits.end(), expected);
    if (band != limits.begin() && band != limits.end()) expected = *(band - 1);
  }
  return expected < 0 ? -1 : std::min(expected, nyquist);
}

std::int32_t ExpectedCodecLowpass(CodecFamily family, std::int32_t declaredRate,
                                  std::int32_t sampleRate) {
  if (sampleRate <= 0) return -1;
  const auto nyquist = static_cast<std::int32_t>(sampleRate / 2 * kNyquistShare);
  if (family == CodecFamily::kLossless) return nyquist;
  // Opus's lowpass does not depend on its rate, which it need not declare.
  const std::int32_t lowpass =
      CodecLowpass(family, family == CodecFamily::kOpus ? std::max(declaredRate, 1) : declaredRate);
  return lowpass < 0 ? -1 : std::min(lowpass, nyquist);
}

Assessment Assess(const AssessmentInput& input) {
  const bool mpeg = input.family == CodecFamily::kMpeg;
  if (!input.measured || (mpeg && !input.header.frame) || !input.wall.read) {
    return Unreliable(mpeg ? "no MPEG audio that the check could decode"
                           : "no audio that the check could decode");
  }
  if (input.family == CodecFamily::kOther) return Unreliable("a codec the check has no lowpass of");
  // Spectral band replication rebuilds the top octave from the band below: its edge is neither
  // the encoder's lowpass nor a source's.
  if (input.family == CodecFamily::kAac && input.profile.starts_with("HE-AAC")) {
    return Unreliable(
        "HE-AAC rebuilds its top end by spectral band replication: no lowpass to see");
  }
  if (input.seconds > 0 && input.seconds < kShortest) {
    return Unreliable("too short to judge: " + WithTenths(input.seconds) + " s of audio");
  }
  if (input.wall.audibleShare < kLeastAudible || input.wall.top < 0) {
    return Unreliable("silent, or nearly: no music to judge");
  }
  Assessment assessment;
  assessment.expected =
      mpeg ? ExpectedLowpass(input.header, input.declaredRate, input.sampleRate)
           : ExpectedCodecLowpass(input.family, input.declaredRate, input.sampleRate);
  if (assessment.expected < 0)
    return Unreliable("no rate or encoder setting to expect a lowpass from");
  const std::string expected = Kilohertz(assessment.expected);
  const std::int32_t wall = input.wall.wall;
  // FFmpeg's AAC encoder and libvorbis (every Vorbis encoder's library) set their lowpass from
  // the rate asked for, and keep to it in every stretch: below the sample rate's top, a wall that
  // far below theirs is a source's. Other AAC encoders cut lower at the same rate, and a lowpass
  // known only as that top, or from a header or LAME's bands, keeps the wider gap.
  const bool ffmpegAac =
      input.family == CodecFamily::kAac && (input.encoderTag.starts_with(kFfmpegFormatTag) ||
                                            input.encoderTag.starts_with(kFfmpegCodecTag));
  const bool measuredLowpass =
      (ffmpegAac || input.family == CodecFamily::kVorbis) &&
      assessment.expected == CodecLowpass(input.family, input.declaredRate);
  const std::int32_t gap =
      measuredLowpass
          ? kLowpassPrecision
          : std::max(kLeastGap, static_cast<std::int32_t>(assessment.expected * kGapShare));
  if (wall < 0) {
    // Music that ends far below any lowpass shows nothing of its encoders.
    if (input.wall.top < assessment.expected / 2) {
      return Unreliable("the music itself ends at " + Kilohertz(input.wall.top) +
                        ", far below the expected " + expected);
    }
    assessment.kind = AssessmentKind::kConsistent;
    assessment.reason = "no wall below the expected " + expected + ": the top end fades gradually";
    if (assessment.expected >= kHiddenSources) assessment.reason += kHiddenNote;
    return assessment;
  }
  const std::string where = Kilohertz(wall);
  const bool lossless = input.family == CodecFamily::kLossless;
  if (const std::int32_t source = UpsampledFrom(wall, input.sampleRate); lossless && source > 0) {
    assessment.kind = AssessmentKind::kConsistent;
    assessment.reason = "a wall at " + where + ": the top end of a " + Kilohertz(source) +
                        " recording, upsampled to " + Kilohertz(input.sampleRate);
    return assessment;
  }
  if (wall >= assessment.expected - gap) {
    assessment.kind = AssessmentKind::kConsistent;
    assessment.reason =
        "a wall at " + where + ", where this file's encoder cuts (" + expected + ")";
    if (assessment.expected >= kHiddenSources) assessment.reason += kHiddenNote;
    return assessment;
  }
  // Opus fills the bands it spends no bits on with noise, so a source's wall shows in few
  // stretches of time: its long-term drop is what remains. Vorbis's VBR leaves out high bands
  // in the stretches where it finds them masked, at steps below its lowpass that come and go; a
  // source's lowpass shows in nearly every one.
  const double recurring = input.family == CodecFamily::kOpus     ? 0.0
                           : input.family == CodecFamily::kVorbis ? kVorbisRecurringShare
                                                                  : kRecurringShare;
  if (input.wall.share < recurring) {
    assessment.kind = AssessmentKind::kConsistent;
    assessment.reason = "a drop at " + where + " in only " + Percent(input.wall.share) +
                        " of the music: its own top end, not an encoder's";
    return assessment;
  }
  // Layer II has no lowpass of its own: where its bits run short (loud high notes at a modest
  // rate), it leaves out its top subbands in every frame, which looks like a source's wall.
  if (mpeg && input.header.layer == 2) {
    return Unreliable("a wall at " + where + ", below the " + expected +
                      " that Layer II's subbands reach: it leaves out its top subbands where its "
                      "bits run short, so the wall can be its own");
  }
  assessment.kind = AssessmentKind::kLossySourced;
  assessment.fitsRate = EstimateBitrateFromFrequency(wall);
  assessment.reason = "a wall at " + where + ", " + std::to_string(std::lround(input.wall.depth)) +
                      " dB deep through " + Percent(input.wall.share) +
                      " of the music, well below the expected " + expected;
  if (!mpeg) {
    assessment.reason += LossySources(wall, assessment.fitsRate);
  } else if (assessment.fitsRate > 0) {
    assessment.reason += ": it fits a " + std::to_string(assessment.fitsRate) + " kbit/s source";
  }
  return assessment;
}

}  // namespace kelvane
