#include "frontend/CsvLine.h"

#include "platform/Console.h"

namespace kelvane {

std::string_view MatchStateText(MatchState state) {
  switch (state) {
    case MatchState::kMatched:
      return "True";
    case MatchState::kNotMatched:
      return "False";
    case MatchState::kAbsent:
      break;
  }
  return "null";
}

// A double quote inside the path is written twice, so that every CSV reader gets the name back
// and no name can end its field and forge columns or rows of its own.
std::string QuotedField(const std::string& text) {
  std::string field = "\"";
  for (const char c : text) {
    field += c;
    if (c == '"') field += '"';
  }
  return field + '"';
}

std::string FormatReportLine(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                             std::int32_t realRate, MatchState matched) {
  return QuotedField(path) + "," + std::to_string(bitRate) + ',' + std::to_string(frequency) + ',' +
         std::to_string(realRate) + ',' + std::string(MatchStateText(matched));
}

void WriteLine(std::string_view text) {
  platform::WriteStandardOutput(std::string(text) + std::string(platform::kLineTerminator));
}

void WriteReportLine(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                     std::int32_t realRate, MatchState matched) {
  WriteLine(FormatReportLine(platform::ShownName(platform::Stream::kOutput, path), bitRate,
                             frequency, realRate, matched));
}

}  // namespace kelvane
