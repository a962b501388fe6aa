/*
 * Identifies an open file by its size, its index on the volume and its last write time, all read
 * through the handle in one call.
 */
#include "platform/FileIdentity.h"

#include <windows.h>

#include <system_error>

namespace kelvane::platform {
namespace {

// Widened before the shift, as a DWORD has only 32 bits: high 1 and low 2 give 4294967298.
std::uint64_t Combined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

FileIdentity IdentityOf(const HeldFile& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.handle(), &information)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "cannot examine a file");
  }
  return {Combined(information.nFileSizeHigh, information.nFileSizeLow),
          Combined(information.nFileIndexHigh, information.nFileIndexLow),
          Combined(information.ftLastWriteTime.dwHighDateTime,
                   information.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace kelvane::platform
