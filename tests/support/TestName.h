#pragma once

#include <string>

namespace kelvane::test {

// A test's name made from any text, so that the cases of a table read as words: letters and
// digits are kept and every run of other bytes becomes one underscore ("a/b.mp3" gives
// "a_b_mp3"), none at the end.
inline std::string TestName(const std::string& text) {
  std::string name;
  for (const char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (kept) {
      name += c;
    } else if (!name.ends_with('_')) {
      name += '_';
    }
  }
  if (name.ends_with('_')) name.pop_back();
  return name;
}

}  // namespace kelvane::test
