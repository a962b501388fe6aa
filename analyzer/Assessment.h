#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analyzer/CodecLowpass.h"

namespace kelvane {

struct EncoderHeader;
struct WallMeasurement;

// A second opinion beside the fixed verdict: whether the audio's top end is where the file's
// own encoder would have put it.
enum class AssessmentKind {
  kConsistent,    // the wall is where the encoder's own would be, or there is none below it
  kLossySourced,  // a sharp wall that recurs through the file, well below the expected lowpass
  kUnreliable,    // nothing to judge
};

struct Assessment {
  AssessmentKind kind = AssessmentKind::kUnreliable;
  std::int32_t expected = -1;  // Hz: the lowpass the file's encoder would leave; -1 when unknown
  std::int32_t fitsRate = -1;  // kbit/s: the rate whose lowpass the wall fits (lossy-sourced)
  std::string reason;          // one line in words
};

// What the check measured of one file, for its assessment.
struct AssessmentInput {
  const EncoderHeader& header;
  const WallMeasurement& wall;
  std::int32_t declaredRate;  // kbit/s, as the tool read it; not positive when unknown
  std::int32_t sampleRate;    // Hz, as the tool read it; not positive when unknown
  double seconds;             // the audio's length; 0 when unknown
  bool measured;              // whether the tool's run completed
  CodecFamily family = CodecFamily::kMpeg;
  std::string_view profile = {};     // AAC's, such as "LC" or "HE-AAC"
  std::string_view encoderTag = {};  // the file's "encoder" tag (StreamDescription's)
};

std::string_view AssessmentName(AssessmentKind kind);

// The lowpass (Hz) a file of the family would show at its rate: for lossless audio the sample
// rate's top, for AAC, Vorbis and Opus their encoders' own (CodecLowpass); -1 when unknown.
std::int32_t ExpectedCodecLowpass(CodecFamily family, std::int32_t declaredRate,
                                  std::int32_t sampleRate);

// The lowpass (Hz) the file's own encoder would leave: the one its header records, else the
// band table's for the declared rate, aware of the sample rate, the channels, the layer and VBR.
std::int32_t ExpectedLowpass(const EncoderHeader& header, std::int32_t declaredRate,
                             std::int32_t sampleRate);

Assessment Assess(const AssessmentInput& input);

}  // namespace kelvane
