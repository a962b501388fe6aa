#include "tests/support/ToolStamp.h"

#include <sys/stat.h>

namespace kelvane::test {

// Joins the image name with the file's size, inode and modification time in nanoseconds, so
// replacing the tool normally changes the stamp.
std::string StampOfTool(const std::string& image, const std::string& tool) {
  struct stat status {};
  if (::stat(tool.c_str(), &status) != 0) return {};
  return image + " " + std::to_string(status.st_size) + " " + std::to_string(status.st_ino) + " " +
         std::to_string(status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
}

}  // namespace kelvane::test
