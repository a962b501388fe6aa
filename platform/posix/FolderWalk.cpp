/*
 * Visits the files below a folder depth first and passes each path, relative to that folder, to a
 * callback. Walk lists a folder completely and closes it before going deeper, so no directory
 * stream stays open during recursion or callbacks. A folder that cannot be listed is reported
 * through onError, and the walk goes on with the rest.
 */
#include "platform/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvane::platform {
namespace {

struct Entry {
  std::string name;
  bool isFolder;
};

// The files and real folders directly in one folder, sorted by name. Symbolic links to regular
// files are files; links to anything else are left out.
bool ListFolder(const std::string& path, std::vector<Entry>& entries, std::string& reason) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart, since an fstatat in the round before may have set it.
    errno = 0;
    const dirent* item = ::readdir(folder);
    if (item == nullptr) break;
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (::fstatat(::dirfd(folder), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      entries.push_back({name, true});
    } else if (S_ISREG(status.st_mode) ||
               (S_ISLNK(status.st_mode) &&
                ::fstatat(::dirfd(folder), item->d_name, &status, 0) == 0 &&
                S_ISREG(status.st_mode))) {
      entries.push_back({name, false});
    }
  }
  // Saved at once, because closedir may change errno.
  const int readError = errno;
  ::closedir(folder);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  if (readError != 0) {
    reason = std::strerror(readError);
    return false;
  }
  return true;
}

void Walk(const std::string& root, const std::string& relative,
          const std::function<void(const std::string&)>& onFile,
          const std::function<void(const std::string&, const std::string&)>& onError) {
  // Root "/data" and relative "a/b" give "/data/a/b"; root "/" gets no second separator.
  const std::string path =
      relative.empty() ? root : root + (root.ends_with('/') ? "" : "/") + relative;
  std::vector<Entry> entries;
  std::string reason;
  // After an error, the entries read before it are still walked.
  if (!ListFolder(path, entries, reason)) onError(path, reason);
  for (const Entry& entry : entries) {
    const std::string child = relative.empty() ? entry.name : relative + "/" + entry.name;
    // Links to folders never become entries, so the recursion cannot circle through one.
    if (entry.isFolder) {
      Walk(root, child, onFile, onError);
    } else {
      onFile(child);
    }
  }
}

}  // namespace

void WalkFiles(
    const std::string& folder, const std::function<void(const std::string& relativePath)>& onFile,
    const std::function<void(const std::string& path, const std::string& reason)>& onError) {
  Walk(folder, "", onFile, onError);
}

}  // namespace kelvane::platform
