#pragma once

#include <string>

namespace kelvane::test {

// The stamp that says the tool file at `tool`, as it is now, is the image named `image`: what the
// program writes once it has written or compared the file (POSIX). Empty when there is no file.
std::string StampOfTool(const std::string& image, const std::string& tool);

}  // namespace kelvane::test
