/*
 * Visits a folder tree depth first, each level listed in full and sorted by name before any
 * callback, so the order does not depend on how the system lists entries.
 */
#include "platform/FolderWalk.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/FolderListing.h"

namespace kelvane::platform {
namespace {

void Walk(const WalkedFolder& folder, const std::string& root, const std::string& relative,
          const std::function<void(const std::string&)>& onFile,
          const std::function<void(const std::string&, const std::string&)>& onError) {
  std::vector<FolderEntry> entries;
  std::string reason;
  // A failed listing does not end the visit: the entries read before the failure are still walked
  // below.
  if (!folder.List(entries, reason))
    onError(relative.empty() ? root : JoinPath(root, relative), reason);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    // Joining to an empty relative path would put a separator in front and make the result look
    // absolute.
    const std::string child = relative.empty() ? entry.name : JoinPath(relative, entry.name);
    if (entry.isFolder) {
      // The temporary folder object lives until the recursive call returns, so its subfolders can
      // be opened relative to it.
      Walk(WalkedFolder(folder, entry.name), root, child, onFile, onError);
    } else {
      onFile(child);
    }
  }
}

}  // namespace

void WalkFiles(
    const std::string& folder, const std::function<void(const std::string& relativePath)>& onFile,
    const std::function<void(const std::string& path, const std::string& reason)>& onError) {
  Walk(WalkedFolder(folder), folder, "", onFile, onError);
}

}  // namespace kelvane::platform
