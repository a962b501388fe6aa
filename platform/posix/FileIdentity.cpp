/*
 * Identifies an open file by size, inode number and modification time, all from one fstat of its
 * descriptor.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace kelvane::platform {

FileIdentity IdentityOf(const HeldFile& file) {
  struct stat status {};
  if (::fstat(file.handle(), &status) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot examine a file");
  }
  // Joins both time fields into one count: 2 s and 5 ns give 2000000005.
  constexpr std::uint64_t kNanoseconds = 1000000000;
  return {static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_mtim.tv_sec) * kNanoseconds +
              static_cast<std::uint64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace kelvane::platform
