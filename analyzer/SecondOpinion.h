#pragma once

#include <cstdint>

#include "analyzer/Assessment.h"
#include "analyzer/EncoderHeader.h"
#include "analyzer/WallAnalysis.h"

namespace kelvane {

// What a check finds beside the fixed verdict: the file's own header, the wall in its decoded
// audio (from the measurement's own run of the tool) and the assessment of the two.
struct SecondOpinion {
  EncoderHeader header;
  WallMeasurement wall;
  std::int32_t sampleRate = -1;  // Hz, as the tool read it
  double seconds = 0;            // the audio's length; 0 when unknown
  Assessment assessment;
};

}  // namespace kelvane
