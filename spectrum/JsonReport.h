#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/ResultCode.h"

namespace kelvane {

// kelvane-spectrum --json: every file checked in parallel as kelvane checks it, with its second
// opinion, and its JSON object written on a line of standard output as it finishes (in place of
// the report's lines). Returns the batch's result code, as kelvane's for the same files.
std::int32_t RunJsonReport(Mode mode, const std::vector<std::string>& files);

}  // namespace kelvane
