#include "analyzer/Mp3Analyzer.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "analyzer/BandTable.h"
#include "analyzer/Resource.h"
#include "analyzer/SecondOpinion.h"
#include "analyzer/SpectrumMeasurement.h"
#include "analyzer/ToolProvisioning.h"
#include "platform/Console.h"
#include "platform/TemporaryFolder.h"
#include "platform/WorkFolder.h"

namespace kelvane {
namespace {

// The temporary folder and the tool, held for the whole run; the measurement's set-up refers to
// them.
struct AnalyzerState {
  AnalyzerState(platform::HeldFolder heldTemporary, ProvisionedTool provisioned)
      : temporary(std::move(heldTemporary)), tool(std::move(provisioned)) {}

  platform::HeldFolder temporary;
  ProvisionedTool tool;
  MeasurementSetup measurement{tool.path(), tool.program.handle(), temporary, tool.confined};
};

// Set to 1, it keeps a tool that the user put in the tool folder and runs it unconfined.
constexpr char kUnconfinedToolVariable[] = "KELVANE_UNCONFINED_TOOL";

bool KeepsForeignTool() {
  const char* value = std::getenv(kUnconfinedToolVariable);
  return value != nullptr && std::string_view(value) == "1";
}

std::unique_ptr<const AnalyzerState> Initialize() {
  platform::HeldFolder temporary = platform::OpenTemporaryFolder();
  ProvisionedTool tool = ProvisionTool(temporary, Resource::ffmpeg(), Resource::ffmpegStamp(), true,
                                       KeepsForeignTool());
  if (tool.foreign) {
    platform::WriteProgramMessage("running " + tool.path() +
                                  ", which is not this build's FFmpeg, unconfined, as " +
                                  kUnconfinedToolVariable + "=1 asks");
  }
  // Work folders of runs that were killed before they could remove them.
  platform::RemoveAbandonedWorkFolders(temporary, IsWorkFolderName);
  if (const std::optional<std::string> shortfall = platform::ConfinementShortfall();
      shortfall && tool.confined) {
    platform::WriteProgramMessage(*shortfall);
  }
  return std::make_unique<const AnalyzerState>(std::move(temporary), std::move(tool));
}

// Built once, by the first caller; concurrent callers wait for it. A failed attempt is tried
// again by the next caller. (A lock rather than a static's own guard: a guard that an exception
// abandons does not wake its waiters under every runtime.)
const AnalyzerState& State() {
  static std::mutex mutex;
  static std::unique_ptr<const AnalyzerState> state;
  const std::lock_guard lock(mutex);
  if (!state) state = Initialize();
  return *state;
}

// The estimate and the match of a measured frequency (or the measurement's error code).
MatchState Judge(std::int32_t frequency, std::int32_t bitRate, std::int32_t& realRate) {
  if (frequency < 0) return MatchState::kAbsent;
  realRate = Mp3Analyzer::EstimateBitrate(frequency);
  if (realRate < 0) return MatchState::kAbsent;
  return Mp3Analyzer::CompareBitRate(bitRate, realRate) ? MatchState::kMatched
                                                        : MatchState::kNotMatched;
}

}  // namespace

std::string Mp3Analyzer::GetFfmpegVersion(bool force) {
  return QueryToolVersion(State().tool, force);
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
  return Judge(frequency, bitRate, realRate);
}

MatchState Mp3Analyzer::CheckBitRate(const std::string& path, std::int32_t& bitRate,
                                     std::int32_t& frequency, std::int32_t& realRate,
                                     ReadablePictures* pictures, SecondOpinion& opinion) {
  realRate = -1;
  std::int32_t sampleRate = -1;
  frequency =
      MeasureCutoffFrequency(State().measurement, path, sampleRate, bitRate, pictures, &opinion);
  const CodecFamily family = CodecFamilyOf(opinion.stream.codec);
  // The MPEG stream line's rate, as kelvane reads it; other codecs' from their own lines.
  if (family != CodecFamily::kMpeg && frequency >= 0) {
    bitRate = family == CodecFamily::kLossless ? -1 : opinion.stream.bitRate;
  }
  opinion.assessment = Assess({.header = opinion.header,
                               .wall = opinion.wall,
                               .declaredRate = bitRate,
                               .sampleRate = sampleRate,
                               .seconds = opinion.seconds,
                               .measured = frequency >= 0,
                               .family = family,
                               .profile = opinion.stream.profile,
                               .encoderTag = opinion.stream.encoderTag});
  const MatchState matched = Judge(frequency, bitRate, realRate);
  // The band table is MP3's: other audio gets the verdict of its second opinion, so that a
  // genuine FLAC file is no fake for the run's count.
  if (family == CodecFamily::kMpeg || frequency < 0) return matched;
  return opinion.assessment.kind == AssessmentKind::kLossySourced ? MatchState::kNotMatched
                                                                  : MatchState::kMatched;
}

std::int32_t Mp3Analyzer::EstimateBitrate(std::int32_t frequency) {
  return EstimateBitrateFromFrequency(frequency);
}

bool Mp3Analyzer::CompareBitRate(std::int32_t declared, std::int32_t estimated) {
  return IsDeclaredRateAccepted(declared, estimated);
}

}  // namespace kelvane
