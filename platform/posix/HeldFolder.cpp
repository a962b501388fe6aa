/*
 * Opens a private folder inside a held parent, and builds paths that go through a descriptor where
 * /proc allows it. OpenPrivateFolder creates the folder if needed, opens it without following a
 * link, and only then examines it. The checks therefore concern the very folder that the returned
 * handle holds.
 */
#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/OwnEntry.h"

namespace kelvane::platform {
std::string HeldFolder::PathThroughHandle(const std::string& name, int descriptor) const {
  return HasProcSelfFd() ? ProcSelfFd(descriptor) + "/" + name : path_ + name;
}

std::string HeldFolder::PathThroughHandle(const std::string& name) const {
  return PathThroughHandle(name, handle_.get());
}

HeldFolder OpenPrivateFolder(const HeldFolder& parent, const std::string& name) {
  const std::string path = parent.path() + name;
  // An existing folder is accepted here and judged below; the mode 0700 applies only to a new one.
  if (::mkdirat(parent.handle(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    ThrowSystemError("cannot create the folder " + path);
  }
  Descriptor folder(::openat(parent.handle(), name.c_str(), kFolderFlags | O_NOFOLLOW));
  if (folder.get() < 0)
    throw UnsafeEntry(path, WhyNotOpened(parent.handle(), name, EntryKind::kFolder));
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) ThrowSystemError("cannot examine " + path);
  if (const std::optional<std::string> reason = WhyNotOwn(status, EntryKind::kFolder)) {
    throw UnsafeEntry(path, *reason);
  }
  return HeldFolder(path + "/", folder.release());
}

bool AllowsExecution(const HeldFolder& folder) {
  struct statvfs system {};
  // A failed query counts as allowing execution; only a reported ST_NOEXEC gives false.
  return ::fstatvfs(folder.handle(), &system) != 0 || (system.f_flag & ST_NOEXEC) == 0;
}

}  // namespace kelvane::platform
