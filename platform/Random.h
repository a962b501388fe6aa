#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvane::platform {

// Fills the buffer from the system's secure random source. Throws std::system_error.
void FillRandom(std::span<std::uint8_t> buffer);

// `bytes` random bytes as hexadecimal digits, two for each. Throws std::system_error.
inline std::string RandomHexDigits(std::size_t bytes) {
  std::vector<std::uint8_t> random(bytes);
  FillRandom(random);
  std::string digits;
  for (const std::uint8_t byte : random) {
    digits += "0123456789abcdef"[byte >> 4];
    digits += "0123456789abcdef"[byte & 0xF];
  }
  return digits;
}

}  // namespace kelvane::platform
