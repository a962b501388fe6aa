#pragma once

#include <cstdint>
#include <string>

#include "frontend/FileCheck.h"

namespace kelvane {

// The single-file mode: measures the file, writes the header and its report line, and returns
// the mode-0 result code or the error code; `check` checks the file.
std::int32_t RunSingleFileCheck(const std::string& path, const FileCheck& check = PlainCheck);

}  // namespace kelvane
