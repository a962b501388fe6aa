#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct ReadablePictures;
struct SecondOpinion;

// The outcome of one check: the declared bit rate fits the estimated one or not, or the check
// did not complete.
enum class MatchState { kMatched, kNotMatched, kAbsent };

// Measures MP3 files through FFmpeg and judges their declared bit rate. Before the first
// operation runs, the analyzer places the FFmpeg executable under the temporary folder (once per
// process, whichever thread comes first; the others wait for it).
class Mp3Analyzer {
 public:
  Mp3Analyzer() = delete;

  // The FFmpeg executable's version, such as "v7.1.5", or "Unknown"; from the cache file unless
  // `force` is set.
  static std::string GetFfmpegVersion(bool force);

  // The cut-off frequency of the file in Hz, or a negative error code. Sets the sample rate and
  // bit rate the file declares: -1 when not read, 0 when unreadable.
  static std::int32_t GetFrequency(const std::string& path, std::int32_t& sampleRate,
                                   std::int32_t& bitRate);

  // The whole check of one file.
  static MatchState CheckBitRate(const std::string& path, std::int32_t& bitRate,
                                 std::int32_t& frequency, std::int32_t& realRate);
  // The same check with its second opinion, and the spectrum pictures for people when
  // `pictures` is set.
  static MatchState CheckBitRate(const std::string& path, std::int32_t& bitRate,
                                 std::int32_t& frequency, std::int32_t& realRate,
                                 ReadablePictures* pictures, SecondOpinion& opinion);

  static std::int32_t EstimateBitrate(std::int32_t frequency);
  static bool CompareBitRate(std::int32_t declared, std::int32_t estimated);
};

}  // namespace kelvane
