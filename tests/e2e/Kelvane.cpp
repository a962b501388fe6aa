#include "tests/e2e/Kelvane.h"

#include <sys/stat.h>

#include <filesystem>

namespace kelvane::test {

void Kelvane::PlaceTool(const std::string& body) const {
  const std::string folder = temporary / "Quillfen/ffmpeg/";
  std::filesystem::create_directories(folder);
  ::chmod((temporary / "Quillfen").c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  WriteTextFile(folder + "ffmpeg", StandInScript(body));
  ::chmod((folder + "ffmpeg").c_str(), 0700);
}

}  // namespace kelvane::test
