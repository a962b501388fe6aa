#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// The single-file mode: measures the file, writes the header and its report line, and returns
// the mode-0 result code or the error code.
std::int32_t RunSingleFileCheck(const std::string& path);

}  // namespace kelvane
