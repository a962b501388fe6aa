#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analyzer/Mp3Analyzer.h"

namespace kelvane {

inline constexpr std::string_view kReportHeader = "Path,BitRate,Frequency,RealRate,Matched";

// "True", "False" or "null".
std::string_view MatchStateText(MatchState state);

// One report line without its terminator: the quoted path (nothing inside it escaped), the
// declared rate, the frequency or error code, the estimated rate, and the match.
std::string FormatReportLine(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                             std::int32_t realRate, MatchState matched);

// Writes a line of text with the platform's line terminator, in one write.
void WriteLine(std::string_view text);

// Writes the report line of one file, in one write; on a terminal, control characters in the
// path are shown as escapes. The caller supplies any locking.
void WriteReportLine(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                     std::int32_t realRate, MatchState matched);

}  // namespace kelvane
