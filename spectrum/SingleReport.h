#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

// kelvane-spectrum FILE [PICTURE]: the check of the file as kelvane makes it (its header, its
// report line and its result code), then its picture, written to PICTURE or beside the file.
// Says on standard error why the check gave no verdict, and where the picture went. Throws
// when the check gave a verdict but its picture could not be made or written.
std::int32_t RunSingleReport(const std::string& file, const std::optional<std::string>& picture);

}  // namespace kelvane
