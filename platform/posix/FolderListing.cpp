/*
 * Lists a folder through its descriptor, with subfolders opened relative to the parent's
 * descriptor instead of by a full path. A failed open does not throw in the constructors: the
 * error number is kept, and List turns it into the reason.
 */
#include "platform/FolderListing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/Descriptor.h"

namespace kelvane::platform {

WalkedFolder::WalkedFolder(const std::string& path)
    : descriptor_(::open(path.c_str(), kFolderFlags)),
      openError_(descriptor_.get() < 0 ? errno : 0) {}

// With a parent that never opened, no call is made and the error is EBADF, as errno would then be
// left over from something else.
WalkedFolder::WalkedFolder(const WalkedFolder& parent, const std::string& name)
    : descriptor_(parent.descriptor_.get() < 0 ? -1
                                               : ::openat(parent.descriptor_.get(), name.c_str(),
                                                          kFolderFlags | O_NOFOLLOW)),
      openError_(descriptor_.get() < 0 ? (parent.descriptor_.get() < 0 ? EBADF : errno) : 0) {}

bool WalkedFolder::List(std::vector<FolderEntry>& entries, std::string& reason) const {
  std::vector<std::string> names;
  const int error = descriptor_.get() < 0 ? openError_ : ReadEntryNames(descriptor_.get(), names);
  // This runs after a read error too, so names gathered until then still reach the entries
  // although the result is false.
  for (const std::string& name : names) {
    struct stat status {};
    if (::fstatat(descriptor_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      entries.push_back({name, true});
    } else if (S_ISREG(status.st_mode) ||
               (S_ISLNK(status.st_mode) &&
                ::fstatat(descriptor_.get(), name.c_str(), &status, 0) == 0 &&
                S_ISREG(status.st_mode))) {
      entries.push_back({name, false});
    }
  }
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

}  // namespace kelvane::platform
