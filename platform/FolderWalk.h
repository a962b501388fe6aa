#pragma once

#include <functional>
#include <string>

namespace kelvane::platform {

// Calls onFile with the path, relative to the folder, of every file below it, hidden ones
// included. Symbolic links to files count as files; links to folders are not followed, so a
// link loop cannot trap the walk. An entry that cannot be read is passed to onError with the
// reason, and the walk goes on with the rest.
void WalkFiles(
    const std::string& folder, const std::function<void(const std::string& relativePath)>& onFile,
    const std::function<void(const std::string& path, const std::string& reason)>& onError);

}  // namespace kelvane::platform
