#pragma once

#include <cstdint>

#include "analyzer/Assessment.h"
#include "analyzer/EncoderHeader.h"
#include "analyzer/StreamLine.h"
#include "analyzer/WallAnalysis.h"

namespace kelvane {

// What a check finds beside the fixed verdict: what the tool says the file holds, its own header,
// the wall in its decoded audio (from the measurement's own run of the tool) and the assessment of
// the two.
struct SecondOpinion {
  StreamDescription stream;  // the container, codec and bit depth, as the tool read them
  EncoderHeader header;      // an MPEG audio file's own; empty for other audio
  WallMeasurement wall;
  std::int32_t sampleRate = -1;  // Hz, as the tool read it
  double seconds = 0;            // the audio's length; 0 when unknown
  Assessment assessment;
};

// The channels: the first frame's header's in MPEG audio, else the stream line's; -1 unknown.
inline std::int32_t Channels(const SecondOpinion& opinion) {
  return opinion.header.frame ? opinion.header.channels : opinion.stream.channels;
}

}  // namespace kelvane
