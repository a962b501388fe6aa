#include "tests/support/StandIn.h"

#include <sys/stat.h>

namespace kelvane::test {

// The preamble names the last argument, where the tool writes its picture: "$picture".
std::string StandInScript(const std::string& body) {
  return "#!/bin/sh\nfor picture; do :; done\n" + body + "\n";
}

std::string StampOfTool(const std::string& image, const std::string& tool) {
  struct stat status {};
  if (::stat(tool.c_str(), &status) != 0) return {};
  return image + " " + std::to_string(status.st_size) + " " + std::to_string(status.st_ino) + " " +
         std::to_string(status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
}

}  // namespace kelvane::test
