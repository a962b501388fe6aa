#include "analyzer/Mp3Analyzer.h"

#include "analyzer/BitRateTable.h"
#include "analyzer/Resource.h"
#include "analyzer/SpectrumMeasurement.h"
#include "analyzer/ToolProvisioning.h"
#include "platform/FileSystem.h"

namespace kelvane {
namespace {

struct AnalyzerState {
  ToolPaths paths;
  MeasurementSetup measurement;
};

AnalyzerState Initialize() {
  const std::string temporaryFolder = platform::TemporaryFolder();
  AnalyzerState state{ToolPaths::Under(temporaryFolder), {}};
  state.measurement = {state.paths.tool, temporaryFolder};
  ProvisionTool(state.paths, Resource::ffmpeg(), Resource::ffmpegStamp());
  return state;
}

// Built once, by the first caller; concurrent callers wait for it. A failed attempt is tried
// again by the next caller.
const AnalyzerState& State() {
  static const AnalyzerState state = Initialize();
  return state;
}

}  // namespace

std::string Mp3Analyzer::GetFfmpegVersion(bool force) {
  return QueryToolVersion(State().paths, force);
}

std::int32_t Mp3Analyzer::GetFrequency(const std::string& path, std::int32_t& sampleRate,
                                       std::int32_t& bitRate) {
  return MeasureCutoffFrequency(State().measurement, path, sampleRate, bitRate);
}

MatchState Mp3Analyzer::CheckBitRate(const std::string& path, std::int32_t& bitRate,
                                     std::int32_t& frequency, std::int32_t& realRate) {
  realRate = -1;
  std::int32_t sampleRate = -1;
  frequency = GetFrequency(path, sampleRate, bitRate);
  if (frequency < 0) return MatchState::kAbsent;
  realRate = EstimateBitrate(frequency);
  if (realRate < 0) return MatchState::kAbsent;
  return CompareBitRate(bitRate, realRate) ? MatchState::kMatched : MatchState::kNotMatched;
}

std::int32_t Mp3Analyzer::EstimateBitrate(std::int32_t frequency) {
  return EstimateBitrateFromFrequency(frequency);
}

bool Mp3Analyzer::CompareBitRate(std::int32_t declared, std::int32_t estimated) {
  return IsDeclaredRateAccepted(declared, estimated);
}

}  // namespace kelvane
