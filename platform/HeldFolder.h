#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&&) = delete;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // The folder's path, ending in a separator.
  const std::string& path() const { return path_; }
  NativeHandle handle() const { return handle_; }
  // A path to `name` inside the folder that goes through the held handle where the system allows
  // it (POSIX: /proc/self/fd/N/name), else the plain path. `descriptor` is the number by which the
  // process that uses the path knows the folder (a child's may differ from the program's).
  std::string PathThroughHandle(const std::string& name, int descriptor) const;
  std::string PathThroughHandle(const std::string& name) const;

 private:
  std::string path_;
  NativeHandle handle_;
};

// The temporary folder: TMPDIR when it is set (refused when it names no folder), else the
// platform's per-user default. Refused when another user owns it (root excepted) or may change
// it (group or others may write, unless it is root's and sticky). Throws UnsafeEntry.
HeldFolder OpenTemporaryFolder();

// The private folder `name` in `parent`, created (for the user alone) when missing, then checked:
// a real folder, not a link, the user's own, writable by nobody else. Throws UnsafeEntry, or
// std::system_error when it cannot be made.
HeldFolder OpenPrivateFolder(const HeldFolder& parent, const std::string& name);

// A new private folder `name` in `parent`, never an existing one, marked as in use for as long
// as it is held; nothing when it cannot be made.
std::optional<HeldFolder> CreateWorkFolder(const HeldFolder& parent, const std::string& name);

// Removes everything in the held folder and then the folder itself, if `name` in `parent` is
// still that folder; links are removed, never followed. The folder is let go. Errors are ignored.
void RemoveWorkFolder(const HeldFolder& parent, HeldFolder folder,
                      const std::string& name) noexcept;

// Removes the work folders in `parent` (entries whose name `isWorkFolder` accepts) that a run
// left behind when it was killed: the user's own real folders, not in use by any run, and made
// more than a minute ago. Errors are ignored.
void RemoveAbandonedWorkFolders(const HeldFolder& parent,
                                const std::function<bool(const std::string&)>& isWorkFolder);

// A file of the program's own in a held folder, open for reading.
class HeldFile {
 public:
  explicit HeldFile(NativeHandle handle) : handle_(handle) {}
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&&) = delete;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  NativeHandle handle() const { return handle_; }
  // The whole content. Throws std::system_error.
  std::string ReadAll() const;

 private:
  NativeHandle handle_;
};

// The file `name` in the folder, checked as OpenPrivateFolder checks folders (a regular file);
// nothing when there is none. In a work folder (CreateWorkFolder), which only the user can enter,
// the file's own permissions do not matter and are not checked. Throws UnsafeEntry, or
// std::system_error when it cannot be read.
enum class OwnFilePlace { kKeptFolder, kWorkFolder };
std::optional<HeldFile> OpenOwnFile(const HeldFolder& folder, const std::string& name,
                                    OwnFilePlace place = OwnFilePlace::kKeptFolder);

// Writes the bytes under a temporary name in the folder and renames the file into place, so that
// nobody ever sees a half-written file. Throws std::system_error.
enum class FileMode { kPrivate, kPrivateExecutable };
void WriteFileAtomically(const HeldFolder& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes, FileMode mode);

// Removes the file `name` (a link itself, not what it points to); a missing file is fine.
// Throws std::system_error for any other failure.
void RemoveFile(const HeldFolder& folder, const std::string& name);

// Whether programs may be started from files in the folder (false on a POSIX mount with
// noexec).
bool AllowsExecution(const HeldFolder& folder);

// A sealed copy of the bytes in memory that can be started like a file, for a folder whose files
// cannot be; nothing where the system does not allow it.
std::optional<HeldFile> ExecutableInMemory(std::span<const std::uint8_t> bytes);

}  // namespace kelvane::platform
