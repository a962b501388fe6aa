/*
 * Joins paths as plain text, taking '/' as an ending separator on Windows too; an empty folder
 * still gets a separator.
 */
#include "platform/FileSystem.h"

namespace kelvane::platform {

std::string JoinPath(const std::string& folder, const std::string& relative) {
  const bool endsWithSeparator =
      !folder.empty() && (folder.back() == kPathSeparator || folder.back() == '/');
  return endsWithSeparator ? folder + relative : folder + kPathSeparator + relative;
}

}  // namespace kelvane::platform
