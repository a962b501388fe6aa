#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyzer/Mp3Analyzer.h"
#include "frontend/ResultCode.h"

namespace kelvane {

struct SecondOpinion;

// How a JSON run checks one file, the `item`-th of those it was given: the values of its report
// line and its second opinion.
using OpinionCheck = std::function<MatchState(std::size_t item, const std::string& path,
                                              std::int32_t& bitRate, std::int32_t& frequency,
                                              std::int32_t& realRate, SecondOpinion& opinion)>;

// The check with its second opinion, and no pictures.
MatchState OpinionOnly(std::size_t item, const std::string& path, std::int32_t& bitRate,
                       std::int32_t& frequency, std::int32_t& realRate, SecondOpinion& opinion);

// kelvane-spectrum --json: every file checked in parallel as kelvane checks it, with its second
// opinion, and its JSON object written on a line of standard output as it finishes (in place of
// the report's lines). Returns the result code of kelvane's mode for the same files (one file:
// the single-file mode, which `mode` then names).
std::int32_t RunJsonReport(Mode mode, const std::vector<std::string>& files,
                           const OpinionCheck& check = OpinionOnly);

}  // namespace kelvane
