#include "frontend/Program.h"
#include "frontend/Report.h"
#include "platform/Interrupt.h"

namespace kelvane {

std::int32_t Program::CheckSingleFile(const std::string& path) {
  std::int32_t sampleRate = -1;
  std::int32_t bitRate = -1;
  const std::int32_t frequency = Mp3Analyzer::GetFrequency(path, sampleRate, bitRate);
  platform::ThrowIfInterrupted();

  std::int32_t realRate = -1;
  MatchState matched = MatchState::kAbsent;
  std::int32_t result = 0;
  if (frequency < 0) {
    result = BuildErrorResult(frequency);
  } else if (realRate = Mp3Analyzer::EstimateBitrate(frequency); realRate < 0) {
    result = BuildErrorResult(realRate);
  } else {
    const bool fits = Mp3Analyzer::CompareBitRate(bitRate, realRate);
    matched = fits ? MatchState::kMatched : MatchState::kNotMatched;
    result = BuildSuccessResult(kSingleFileMode, fits ? 0 : 1, static_cast<std::uint32_t>(bitRate),
                                static_cast<std::uint32_t>(realRate));
  }

  WriteLine(kReportHeader);
  WriteCsvValue(path, bitRate, frequency, realRate, matched);
  return result;
}

}  // namespace kelvane
