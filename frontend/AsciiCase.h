#pragma once

#include <string_view>

namespace kelvane {

// Lower case for the letters A to Z only: the comparisons of the command line and of file
// names follow fixed rules, whatever the user's locale.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text ends in `lowerCaseEnding`, its letters A to Z in any case.
inline bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerCaseEnding) {
  if (text.size() < lowerCaseEnding.size()) return false;
  const std::size_t start = text.size() - lowerCaseEnding.size();
  for (std::size_t i = 0; i < lowerCaseEnding.size(); ++i) {
    if (AsciiLower(text[start + i]) != lowerCaseEnding[i]) return false;
  }
  return true;
}

}  // namespace kelvane
