#pragma once

#include <compare>
#include <cstdint>

#include "platform/HeldFile.h"

namespace kelvane::platform {

// What tells one version of a file from another without reading it: its size, its number in its
// file system (POSIX: the inode; Windows: the file index) and the time it was last written (in
// the system's own units). Rewriting or replacing the file changes at least one of them.
struct FileIdentity {
  std::uint64_t size = 0;
  std::uint64_t number = 0;
  std::uint64_t modified = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the held file. Throws std::system_error.
FileIdentity IdentityOf(const HeldFile& file);

}  // namespace kelvane::platform
