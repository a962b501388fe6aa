// Feeds arbitrary text to the stream-line reader as FFmpeg's error output, and checks the
// integer reader against a reference built on std::from_chars.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "analyzer/StreamLine.h"

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::int32_t ReferenceInteger(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return 0;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t sampleRate = -1;
  std::int32_t bitRate = -1;
  try {
    kelvane::ReadStreamParameters(text, sampleRate, bitRate);
  } catch (const std::out_of_range&) {
  }
  // Six characters hold at most a sign and five digits, or six digits; four hold at most four.
  if (sampleRate < -99999 || sampleRate > 999999 || bitRate < -999 || bitRate > 9999) std::abort();

  // The description never throws, and what it reads is a part of the text.
  const kelvane::StreamDescription description = kelvane::ReadStreamDescription(text);
  if (text.find(description.format) == std::string_view::npos ||
      text.find(description.codec) == std::string_view::npos || description.seconds < 0) {
    std::abort();
  }

  const std::string_view head = text.substr(0, 16);
  if (kelvane::ReadInvariantInteger(head) != ReferenceInteger(head)) std::abort();
  return 0;
}
