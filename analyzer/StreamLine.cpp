#include "analyzer/StreamLine.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kelvane {
namespace {

constexpr std::string_view kStreamLinePrefix = "  Stream #0";
constexpr std::string_view kInputLinePrefix = "Input #0";
constexpr std::size_t kSampleRateWidth = 6;  // a blank and five digits
constexpr std::size_t kBitRateWidth = 4;     // a blank and three digits

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The first non-empty line that begins with the prefix, and the text after it. Lines end in LF;
// a CR before it belongs to the terminator.
struct FoundLine {
  std::string_view line;
  std::string_view rest;
};

std::optional<FoundLine> FindLine(std::string_view text, std::string_view prefix) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(prefix)) return FoundLine{line, text};
  }
  return std::nullopt;
}

// FFmpeg describes its input's streams after the line that names the input. What it prints
// before that line (warnings about a damaged tag, say) can repeat text from the file, so a stream
// line there is not taken.
std::string_view FindStreamLine(std::string_view text) {
  if (const std::optional<FoundLine> input = FindLine(text, kInputLinePrefix)) text = input->rest;
  const std::optional<FoundLine> stream = FindLine(text, kStreamLinePrefix);
  return stream ? stream->line : std::string_view{};
}

std::vector<std::string_view> SplitAtCommas(std::string_view line) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t comma = line.find(',');
    pieces.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

std::int32_t ReadInvariantInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

void ReadStreamParameters(std::string_view errorOutput, std::int32_t& sampleRate,
                          std::int32_t& bitRate) {
  const std::string_view line = FindStreamLine(errorOutput);
  if (line.empty()) return;
  const std::vector<std::string_view> pieces = SplitAtCommas(line);
  if (pieces.size() < 2) return;
  for (const std::string_view piece : pieces) {
    if (piece.ends_with("Hz")) {
      if (piece.size() < kSampleRateWidth) {
        throw std::out_of_range("the stream line piece \"" + std::string(piece) +
                                "\" is too short to hold a sample rate");
      }
      sampleRate = ReadInvariantInteger(piece.substr(0, kSampleRateWidth));
    } else if (piece.ends_with("kb/s")) {
      bitRate = ReadInvariantInteger(piece.substr(0, kBitRateWidth));
    }
  }
}

}  // namespace kelvane
