/*
 * Gathers the MP3 paths of a folder through two callbacks of the walk, one for files and one for
 * entries it cannot read.
 */
#include "frontend/Mp3Collection.h"

#include "frontend/AsciiCase.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"

namespace kelvane {

bool HasMp3Extension(const std::string& name) { return EndsWithIgnoringCase(name, ".mp3"); }

std::vector<std::string> CollectMp3Files(const std::string& folder, std::size_t& skipped) {
  std::vector<std::string> files;
  platform::WalkFiles(
      folder,
      [&](const std::string& relativePath) {
        if (HasMp3Extension(relativePath))
          files.push_back(platform::JoinPath(folder, relativePath));
      },
      [&skipped](const std::string& path, const std::string& reason) {
        // Adds to the caller's count without resetting it; a count above 0 later makes
        // RunProgramMain treat the run as incomplete.
        ++skipped;
        platform::WriteProgramMessage("cannot read " + path + ": " + reason + "; skipped");
      });
  return files;
}

}  // namespace kelvane
