#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvane::platform {

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& reason) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  for (;;) {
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
  const int readError = errno;
  ::closedir(folder);
  if (readError != 0) {
    reason = std::strerror(readError);
    return false;
  }
  return true;
}

}  // namespace kelvane::platform
