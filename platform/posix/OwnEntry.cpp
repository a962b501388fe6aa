/*
 * Decides whether an entry counts as the user's own, and words the refusal for messages. Kind,
 * owner and permissions are checked in that order, and the first failure gives the reason.
 */
#include "platform/posix/OwnEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelvane::platform {

std::optional<std::string> WhyNotOwn(const struct stat& status, EntryKind kind, mode_t closed,
                                     bool rootToo) {
  if (kind == EntryKind::kFolder && !S_ISDIR(status.st_mode)) return "it is not a folder";
  if (kind == EntryKind::kRegularFile && !S_ISREG(status.st_mode)) {
    return "it is not a regular file";
  }
  if (status.st_uid != ::geteuid() && !(rootToo && status.st_uid == 0)) {
    return "it is owned by another user";
  }
  // With the default bits, mode 0755 passes and 0775 is refused; a `closed` of 0 skips this check.
  if ((status.st_mode & closed) != 0) return "other users can write to it";
  return std::nullopt;
}

std::string WhyNotOpened(int folder, const std::string& name, EntryKind kind) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    // Tested first, since WhyNotOwn would only report the wrong kind.
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
    if (const std::optional<std::string> reason = WhyNotOwn(status, kind)) return *reason;
  }
  return std::generic_category().message(errno);
}

}  // namespace kelvane::platform
