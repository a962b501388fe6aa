#include "frontend/SingleFileCheck.h"

#include "analyzer/Mp3Analyzer.h"
#include "frontend/CsvLine.h"
#include "frontend/ResultCode.h"
#include "platform/Interrupt.h"

namespace kelvane {

std::int32_t SingleFileResult(std::int32_t bitRate, std::int32_t frequency, std::int32_t realRate,
                              MatchState matched) {
  const std::int32_t failure = CheckFailureCode(frequency, realRate);
  if (failure != 0 && matched == MatchState::kAbsent) return PackErrorResult(failure);
  // A verdict comes with both rates, except for audio other than MPEG, which MP3's band table
  // does not judge (kelvane-spectrum's verdict is then the assessment's): its rates are packed
  // as none.
  if (failure != 0) bitRate = realRate = 0;
  return PackSuccessResult(
      static_cast<std::uint8_t>(Mode::kSingleFile), matched == MatchState::kMatched ? 0 : 1,
      static_cast<std::uint32_t>(bitRate), static_cast<std::uint32_t>(realRate));
}

// The check itself is the batch's (CheckBitRate). The single-file mode differs from it only in
// the result code it builds (from the first negative code, of the measurement or of the
// estimate), an interruption that ends it before any output, and the header written after the
// measurement.
std::int32_t RunSingleFileCheck(const std::string& path, const FileCheck& check) {
  std::int32_t bitRate = -1;
  std::int32_t frequency = -1;
  std::int32_t realRate = -1;
  const MatchState matched = check(0, path, bitRate, frequency, realRate);
  platform::ThrowIfInterrupted();

  const std::int32_t result = SingleFileResult(bitRate, frequency, realRate, matched);
  WriteLine(kReportHeader);
  WriteReportLine(path, bitRate, frequency, realRate, matched);
  return result;
}

}  // namespace kelvane
