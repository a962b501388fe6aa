#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::test {

// A shell script that plays the part of FFmpeg: its body gets the tool's arguments.
std::string StandInScript(const std::string& body);

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace kelvane::test
