/*
 * Cuts the version number out of the first line that FFmpeg prints.
 */
#include "analyzer/VersionLine.h"

#include <algorithm>

namespace kelvane {

std::optional<std::string> MatchVersionLine(std::string_view line) {
  constexpr std::string_view kPrefix = "ffmpeg version ";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  line.remove_prefix(kPrefix.size());
  // "ffmpeg version 6.1-static" gives "6.1"; "ffmpeg version N-1" gives an empty string, not
  // nullopt.
  const auto end = std::find_if(line.begin(), line.end(),
                                [](char c) { return !((c >= '0' && c <= '9') || c == '.'); });
  return std::string(line.begin(), end);
}

}  // namespace kelvane
