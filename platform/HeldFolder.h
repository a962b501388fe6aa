#pragma once

#include <stdexcept>
#include <string>

#include "platform/Subprocess.h"

namespace kelvane::platform {

// Refusal to use a folder or file that another user could have planted or changed.
class UnsafeEntry : public std::runtime_error {
 public:
  UnsafeEntry(const std::string& path, const std::string& reason);
};

// A folder held open from the moment it was checked. What the program keeps in it is created,
// checked, read, started and removed relative to this handle (on POSIX), so that renaming the
// folder, or putting another folder or a link in its place, changes nothing for the program. On
// Windows the handle keeps the folder from being renamed or removed while it is held.
class HeldFolder {
 public:
  HeldFolder(std::string path, NativeHandle handle) : path_(std::move(path)), handle_(handle) {}
  HeldFolder(HeldFolder&& other) noexcept = default;
  HeldFolder& operator=(HeldFolder&&) = delete;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // The folder's path, ending in a separator.
  const std::string& path() const { return path_; }
  NativeHandle handle() const { return handle_.get(); }
  // A path to `name` inside the folder that goes through the held handle where the system allows
  // it (POSIX: /proc/self/fd/N/name), else the plain path. `descriptor` is the number by which the
  // process that uses the path knows the folder (a child's may differ from the program's).
  std::string PathThroughHandle(const std::string& name, int descriptor) const;
  std::string PathThroughHandle(const std::string& name) const;

 private:
  std::string path_;
  OwnedNativeHandle handle_;
};

// The private folder `name` in `parent`, created (for the user alone) when missing, then checked:
// a real folder, not a link, the user's own, writable by nobody else. Throws UnsafeEntry, or
// std::system_error when it cannot be made.
HeldFolder OpenPrivateFolder(const HeldFolder& parent, const std::string& name);

// Whether programs may be started from files in the folder (false on a POSIX mount with
// noexec).
bool AllowsExecution(const HeldFolder& folder);

}  // namespace kelvane::platform
