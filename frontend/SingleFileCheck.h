#pragma once

#include <cstdint>
#include <string>

#include "frontend/FileCheck.h"

namespace kelvane {

// The single-file mode: measures the file, writes the header and its report line, and returns
// the mode-0 result code or the error code; `check` checks the file.
std::int32_t RunSingleFileCheck(const std::string& path, const FileCheck& check = PlainCheck);

// The single-file mode's result code for a check's values: the first negative code, of the
// measurement or of the estimate, else the mode-0 code of the match and the two rates.
std::int32_t SingleFileResult(std::int32_t bitRate, std::int32_t frequency, std::int32_t realRate,
                              MatchState matched);

}  // namespace kelvane
