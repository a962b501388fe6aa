#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analyzer/Mp3Analyzer.h"
#include "frontend/FileCheck.h"
#include "frontend/ResultCode.h"

namespace kelvane {

// The batch mode: the count and header, every file checked in parallel with its report line as
// it finishes, the summary, and the mode-1 or mode-2 result code. `outputLock` serializes the
// report lines with the counters; `check` checks each file.
std::int32_t RunBatchCheck(Mode mode, const std::vector<std::string>& files, std::mutex& outputLock,
                           const FileCheck& check = PlainCheck);

// The work item for one file: its check, then under the lock its report line and the count of
// fakes or failures.
MatchState CheckBatchItem(const std::string& path, std::uint32_t& fake, std::uint32_t& fail,
                          std::mutex& outputLock);
MatchState CheckBatchItem(std::size_t item, const std::string& path, std::uint32_t& fake,
                          std::uint32_t& fail, std::mutex& outputLock, const FileCheck& check);

// Counts one finished check of a batch: a failure when it gave no verdict, a fake when the
// declared rate does not fit.
void CountCheck(MatchState matched, std::uint32_t& fake, std::uint32_t& fail);

// The mode-1 or mode-2 result code of a batch of `files` files with its counts.
std::int32_t BatchResult(Mode mode, std::size_t files, std::uint32_t fake, std::uint32_t fail);

// How many checks of a batch run at once for a number of available processors: all but one of
// them, at most 8, and at least 1; without an argument, for the processors of this process.
int SuggestedThreadCount(int processors);
int SuggestedThreadCount();

}  // namespace kelvane
