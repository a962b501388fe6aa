#include "platform/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/posix/Descriptor.h"
#include "platform/posix/OwnEntry.h"

namespace kelvane::platform {
namespace {

std::string WithSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.back() != '/') path += '/';
  return path;
}

// The folder at the path when it can serve as the temporary folder; nothing, with the reason,
// when it cannot.
std::optional<HeldFolder> TryTemporary(const std::string& path, std::string& reason) {
  Descriptor folder(::open(path.c_str(), kFolderFlags));
  struct stat status {};
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0) {
    reason = errno == ENOENT || errno == ENOTDIR ? "no folder is there"
                                                 : std::generic_category().message(errno);
    return std::nullopt;
  }
  // Root's folders are trusted as the user's own are; a root-owned sticky folder (/tmp) lets
  // nobody touch another's entries, so others may write to it.
  const bool rootsSticky = status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
  if (const std::optional<std::string> unsafe =
          WhyNotOwn(status, EntryKind::kFolder, rootsSticky ? 0 : S_IWGRP | S_IWOTH, true)) {
    reason = *unsafe;
    return std::nullopt;
  }
  return HeldFolder(WithSeparator(path), folder.release());
}

// The user's runtime folder, when it is set and the user's alone.
std::optional<HeldFolder> RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  Descriptor folder(::open(runtime, kFolderFlags));
  struct stat status {};
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0 ||
      WhyNotOwn(status, EntryKind::kFolder, 077)) {
    return std::nullopt;
  }
  return HeldFolder(WithSeparator(runtime), folder.release());
}

// Whether other users may create entries in a temporary folder that passed (root's sticky one).
bool SharedWithOthers(const HeldFolder& folder) {
  struct stat status {};
  return ::fstat(folder.handle(), &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The temporary folder at the path, checked; in one that other users share, a folder of the
// user's own inside it, created private and checked, so that nobody can take the user's place
// there or be kept out by the user's entries. With `alwaysOwn`, that folder in any case.
HeldFolder TemporaryAt(const std::string& path, bool alwaysOwn) {
  std::string reason;
  std::optional<HeldFolder> folder = TryTemporary(path, reason);
  if (!folder) throw UnsafeEntry(path, reason);
  if (!alwaysOwn && !SharedWithOthers(*folder)) return std::move(*folder);
  return OpenPrivateFolder(*folder, "kelvane-" + std::to_string(::geteuid()));
}

}  // namespace

HeldFolder OpenTemporaryFolder() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return TemporaryAt(fromEnvironment, false);
  }
  // The runtime folder first, then one under /tmp; a folder where programs may be started is
  // preferred, since the tool is started from there.
  std::optional<HeldFolder> runtime = RuntimeFolder();
  if (runtime && AllowsExecution(*runtime)) return std::move(*runtime);
  try {
    HeldFolder inTmp = TemporaryAt("/tmp", true);
    if (!runtime || AllowsExecution(inTmp)) return inTmp;
  } catch (const std::exception&) {
    if (!runtime) throw;
  }
  return std::move(*runtime);
}

}  // namespace kelvane::platform
