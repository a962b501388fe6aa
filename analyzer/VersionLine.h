#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Matches the first line of "ffmpeg -version" against ^ffmpeg version ([0-9.]*): the digits and
// points right after "ffmpeg version " at the very start of the line (possibly none), or nothing
// when the line does not begin so.
std::optional<std::string> MatchVersionLine(std::string_view line);

}  // namespace kelvane
