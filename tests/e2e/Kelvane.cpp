#include "tests/e2e/Kelvane.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/ToolStamp.h"

namespace kelvane::test {

void Kelvane::PlaceTool(const std::string& body) {
  const std::string folder = temporary / "Quillfen/ffmpeg/";
  std::filesystem::create_directories(folder);
  ::chmod((temporary / "Quillfen").c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  PlaceExecutable(folder + "ffmpeg", StandInScript(body));
  toolPlacedByHand_ = true;
}

void Kelvane::StampTool() const {
  const std::string folder = temporary / "Quillfen/ffmpeg/";
  // Keeps the stamp's first word and makes the rest anew from the tool now in place.
  const std::string stamp = ReadTextFile(folder + "ffmpeg.stamp");
  WriteTextFile(folder + "ffmpeg.stamp",
                StampOfTool(stamp.substr(0, stamp.find(' ')), folder + "ffmpeg"));
}

}  // namespace kelvane::test
