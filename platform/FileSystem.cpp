#include "platform/FileSystem.h"

namespace kelvane::platform {

std::string JoinPath(const std::string& folder, const std::string& relative) {
  const bool endsWithSeparator =
      !folder.empty() && (folder.back() == kPathSeparator || folder.back() == '/');
  return endsWithSeparator ? folder + relative : folder + kPathSeparator + relative;
}

std::string ReadWholeFile(const std::string& path) {
  InputFile file(path);
  std::string content;
  std::uint8_t chunk[4096];
  while (const std::size_t count = file.Read(chunk)) content.append(chunk, chunk + count);
  return content;
}

}  // namespace kelvane::platform
