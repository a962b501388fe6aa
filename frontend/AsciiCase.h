#pragma once

namespace kelvane {

// Lower case for the letters A to Z only: the comparisons of the command line and of file
// names follow fixed rules, whatever the user's locale.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace kelvane
