/*
 * Checks a list of files on several threads, writes a report line for each finished check and
 * packs the totals into one result code. RunBatchCheck prints the count and header, then hands
 * item indexes to the parallel loop, whose workers call CheckBatchItem. The workers share the two
 * counters and the output lock; the totals are read only after the loop.
 */
#include "frontend/BatchCheck.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "frontend/CsvLine.h"
#include "frontend/Duration.h"
#include "frontend/ParallelLoop.h"
#include "frontend/Progress.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Processors.h"

namespace kelvane {

int SuggestedThreadCount(int processors) {
  constexpr int kMostWorkItems = 8;
  if (processors <= 1) return 1;
  // One processor is left free: 4 give 3 threads, and from 9 up the count stays at 8.
  return std::min(processors - 1, kMostWorkItems);
}

int SuggestedThreadCount() { return SuggestedThreadCount(platform::AvailableProcessorCount()); }

MatchState CheckBatchItem(const std::string& path, std::uint32_t& fake, std::uint32_t& fail,
                          std::mutex& outputLock) {
  return CheckBatchItem(0, path, fake, fail, outputLock, PlainCheck);
}

MatchState CheckBatchItem(std::size_t item, const std::string& path, std::uint32_t& fake,
                          std::uint32_t& fail, std::mutex& outputLock, const FileCheck& check) {
  std::int32_t bitRate = -1;
  std::int32_t frequency = -1;
  std::int32_t realRate = -1;
  const MatchState matched = check(item, path, bitRate, frequency, realRate);
  // A check cut short by an interruption has no result to report.
  if (platform::InterruptSignal() != 0) return matched;

  // Taken only after the check, so that checks run side by side; it keeps the report line and the
  // plain counters' update together.
  std::lock_guard lock(outputLock);
  WriteReportLine(path, bitRate, frequency, realRate, matched);
  CountCheck(matched, fake, fail);
  return matched;
}

// The counters are not atomic, so concurrent callers must hold a common lock. Any state but these
// two leaves both unchanged.
void CountCheck(MatchState matched, std::uint32_t& fake, std::uint32_t& fail) {
  if (matched == MatchState::kAbsent) {
    ++fail;
  } else if (matched == MatchState::kNotMatched) {
    ++fake;
  }
}

std::int32_t BatchResult(Mode mode, std::size_t files, std::uint32_t fake, std::uint32_t fail) {
  // Clamped before the cast, which would otherwise wrap: 4294967296 files would count as 0.
  const auto fileCount = static_cast<std::uint32_t>(
      std::min<std::size_t>(files, std::numeric_limits<std::uint32_t>::max()));
  return PackSuccessResult(static_cast<std::uint8_t>(mode), fileCount, fake, fail);
}

std::int32_t RunBatchCheck(Mode mode, const std::vector<std::string>& files, std::mutex& outputLock,
                           const FileCheck& check) {
  platform::WriteStandardOutput("Count: " + std::to_string(files.size()) + "\n" +
                                std::string(platform::kLineTerminator));
  WriteLine(kReportHeader);

  std::uint32_t fakeCount = 0;
  std::uint32_t failCount = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    // The inner block destroys the progress line before the interruption check and the summary.
    ProgressLine progress(files.size(), fakeCount, failCount, outputLock);
    ForEachInParallel(files.size(), SuggestedThreadCount(), [&](std::size_t item) {
      CheckBatchItem(item, files[item], fakeCount, failCount, outputLock, check);
      progress.FileDone();
    });
  }
  platform::ThrowIfInterrupted();
  const auto elapsed = std::chrono::steady_clock::now() - start;

  WriteLine("\nFake: " + std::to_string(fakeCount) + ", Fail: " + std::to_string(failCount) +
            ", Elapsed: " + FormatConstantDuration(elapsed));
  return BatchResult(mode, files.size(), fakeCount, failCount);
}

}  // namespace kelvane
