/*
 * Runs a check on each file in parallel and prints its JSON line as it finishes, so lines come in
 * order of completion, not of the list. The caller supplies the check, and the counts gathered
 * along the way give the result code.
 */
#include "spectrum/JsonRun.h"

#include <mutex>

#include "analyzer/SecondOpinion.h"
#include "frontend/BatchCheck.h"
#include "frontend/CsvLine.h"
#include "frontend/ParallelLoop.h"
#include "frontend/Program.h"
#include "frontend/SingleFileCheck.h"
#include "platform/Interrupt.h"
#include "spectrum/JsonLine.h"

namespace kelvane {

// Passes no place for pictures, so only the verdict and the opinion are asked for.
MatchState OpinionOnly(std::size_t /*item*/, const std::string& path, std::int32_t& bitRate,
                       std::int32_t& frequency, std::int32_t& realRate, SecondOpinion& opinion) {
  return Mp3Analyzer::CheckBitRate(path, bitRate, frequency, realRate, nullptr, opinion);
}

std::int32_t RunJsonReport(Mode mode, const std::vector<std::string>& files,
                           const OpinionCheck& check) {
  std::uint32_t fakeCount = 0;
  std::uint32_t failCount = 0;
  std::int32_t singleResult = 0;
  ForEachInParallel(files.size(), SuggestedThreadCount(), [&](std::size_t item) {
    const std::string& path = files[item];
    // Whatever the check leaves unset stays negative and so reads as not found.
    std::int32_t bitRate = -1;
    std::int32_t frequency = -1;
    std::int32_t realRate = -1;
    SecondOpinion opinion;
    const MatchState matched = check(item, path, bitRate, frequency, realRate, opinion);
    // A check cut short by an interruption has no result to report.
    if (platform::InterruptSignal() != 0) return;
    // Guards the counters and singleResult as well as the output, which keeps lines whole.
    const std::lock_guard lock(Program::OutputLock);
    WriteLine(JsonLine({path, bitRate, frequency, realRate, matched, opinion}));
    // The last file to finish wins, so this has meaning for a single file only.
    singleResult = SingleFileResult(bitRate, frequency, realRate, matched);
    CountCheck(matched, fakeCount, failCount);
  });
  // Comes before the result, so counts of a partial run are never returned as one.
  platform::ThrowIfInterrupted();
  if (mode == Mode::kSingleFile) return singleResult;
  return BatchResult(mode, files.size(), fakeCount, failCount);
}

}  // namespace kelvane
