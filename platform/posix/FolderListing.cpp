#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

WalkedFolder::WalkedFolder(const std::string& path)
    : descriptor_(::open(path.c_str(), kFolderFlags)), openError_(descriptor_ < 0 ? errno : 0) {}

WalkedFolder::WalkedFolder(const WalkedFolder& parent, const std::string& name)
    : descriptor_(parent.descriptor_ < 0
                      ? -1
                      : ::openat(parent.descriptor_, name.c_str(), kFolderFlags | O_NOFOLLOW)),
      openError_(descriptor_ < 0 ? (parent.descriptor_ < 0 ? EBADF : errno) : 0) {}

WalkedFolder::~WalkedFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool WalkedFolder::List(std::vector<FolderEntry>& entries, std::string& reason) const {
  // The listing reads its own copy of the descriptor, which closedir closes.
  const int copy = descriptor_ < 0 ? -1 : ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  DIR* folder = copy < 0 ? nullptr : ::fdopendir(copy);
  if (folder == nullptr) {
    reason = std::strerror(descriptor_ < 0 ? openError_ : errno);
    if (copy >= 0) ::close(copy);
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
