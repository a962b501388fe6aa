#include "frontend/Mp3Collection.h"

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"

namespace kelvane {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == platform::kPathSeparator || path.back() == '/');
}

}  // namespace

bool HasMp3Extension(const std::string& name) {
  constexpr std::string_view kExtension = ".mp3";
  if (name.size() < kExtension.size()) return false;
  const std::size_t start = name.size() - kExtension.size();
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    if (AsciiLower(name[start + i]) != kExtension[i]) return false;
  }
  return true;
}

std::vector<std::string> CollectMp3Files(const std::string& folder) {
  const std::string prefix = EndsWithSeparator(folder) ? folder : folder + platform::kPathSeparator;
  std::vector<std::string> files;
  platform::WalkFiles(
      folder,
      [&](const std::string& relativePath) {
        if (HasMp3Extension(relativePath)) files.push_back(prefix + relativePath);
      },
      [](const std::string& path, const std::string& reason) {
        platform::WriteStandardError("kelvane: cannot read " + path + ": " + reason + "; skipped" +
                                     std::string(platform::kLineTerminator));
      });
  return files;
}

}  // namespace kelvane
