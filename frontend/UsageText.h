#pragma once

#include <string_view>

namespace kelvane {

// The text shown when the program runs without arguments: 41 lines, each ending in CR LF.
extern const std::string_view kUsageText;

}  // namespace kelvane
