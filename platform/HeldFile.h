#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/HeldFolder.h"

namespace kelvane::platform {

// A file of the program's own in a held folder, open for reading.
class HeldFile {
 public:
  explicit HeldFile(NativeHandle handle) : handle_(handle) {}
  HeldFile(HeldFile&& other) noexcept = default;
  HeldFile& operator=(HeldFile&&) = delete;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  NativeHandle handle() const { return handle_.get(); }
  // The whole content. Throws std::system_error.
  std::string ReadAll() const;

 private:
  OwnedNativeHandle handle_;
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

// A sealed copy of the bytes in memory that can be started like a file, for a folder whose files
// cannot be; nothing where the system does not allow it.
std::optional<HeldFile> ExecutableInMemory(std::span<const std::uint8_t> bytes);

}  // namespace kelvane::platform
