/*
 * Makes, empties and clears away a run's work folders inside a parent folder held open. A work
 * folder carries an exclusive lock from just after its creation, and the sweep for abandoned ones
 * takes that same lock before deleting, so a folder still in use is passed over. Entries are
 * reached relative to open descriptors, not by full paths.
 */
#include "platform/WorkFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/posix/Descriptor.h"
#include "platform/posix/OwnEntry.h"

namespace kelvane::platform {
namespace {

constexpr std::chrono::seconds kAbandonedAfter{60};

// The names in a held folder; none when it cannot be read.
std::vector<std::string> EntryNames(int folder) {
  // The whole list is read before the caller deletes entries, so deleting does not disturb a
  // listing in progress.
  std::vector<std::string> names;
  ReadEntryNames(folder, names);
  return names;
}

// Goes depth first, since a folder can be removed only once it is empty. A symbolic link is
// unlinked, not followed. Failures are ignored: what stays behind makes the removal of the folder
// around it fail too.
void RemoveContents(int folder) noexcept {
  for (const std::string& name : EntryNames(folder)) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      const Descriptor inner(::openat(folder, name.c_str(), kFolderFlags | O_NOFOLLOW));
      if (inner.get() >= 0) RemoveContents(inner.get());
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

}  // namespace

std::optional<HeldFolder> CreateWorkFolder(const HeldFolder& parent, const std::string& name) {
  // A name already in use fails here too, so an existing folder is not taken over.
  if (::mkdirat(parent.handle(), name.c_str(), 0700) != 0) return std::nullopt;
  Descriptor folder(::openat(parent.handle(), name.c_str(), kFolderFlags | O_NOFOLLOW));
  // The lock marks the folder as in use; it goes with the last descriptor, when the run ends.
  if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    ::unlinkat(parent.handle(), name.c_str(), AT_REMOVEDIR);
    return std::nullopt;
  }
  return HeldFolder(parent.path() + name + "/", folder.release());
}

void RemoveWorkFolder(const HeldFolder& parent, HeldFolder folder,
                      const std::string& name) noexcept {
  RemoveContents(folder.handle());
  struct stat held {};
  struct stat named {};
  // The name may meanwhile belong to another folder, so it is removed only while it still names
  // the held one.
  if (::fstat(folder.handle(), &held) == 0 &&
      ::fstatat(parent.handle(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(held, named)) {
    ::unlinkat(parent.handle(), name.c_str(), AT_REMOVEDIR);
  }
}

void RemoveAbandonedWorkFolders(const HeldFolder& parent,
                                const std::function<bool(const std::string&)>& isWorkFolder) {
  const auto now = std::chrono::system_clock::now();
  for (const std::string& name : EntryNames(parent.handle())) {
    if (!isWorkFolder(name)) continue;
    struct stat status {};
    if (::fstatat(parent.handle(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        WhyNotOwn(status, EntryKind::kFolder, 0)) {
      continue;
    }
    // A folder only just made may not be locked yet by the run that made it.
    const auto made = std::chrono::system_clock::from_time_t(status.st_mtime);
    // With a change 45 seconds ago the folder is left alone; after 60 it qualifies. A time in the
    // future gives a negative age and is skipped as well.
    if (now - made < kAbandonedAfter) continue;
    Descriptor folder(::openat(parent.handle(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    // A lock that cannot be had at once means a run still holds the folder.
    if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    RemoveWorkFolder(parent, HeldFolder(parent.path() + name + "/", folder.release()), name);
  }
}

}  // namespace kelvane::platform
