#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::test {

// A shell script that plays the part of FFmpeg: its body gets the tool's arguments.
std::string StandInScript(const std::string& body);

// The stamp that says the tool file at `tool`, as it is now, is the image named `image`: what the
// program writes once it has written or compared the file. Empty when there is no file.
std::string StampOfTool(const std::string& image, const std::string& tool);

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace kelvane::test
