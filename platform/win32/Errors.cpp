/*
 * Turns system error codes into std::system_error exceptions.
 */
#include "platform/Errors.h"

#include <windows.h>

#include <system_error>

namespace kelvane::platform {

void ThrowSystemError(const std::string& what) {
  // Call this before another system call can replace the last error.
  ThrowSystemError(static_cast<int>(::GetLastError()), what);
}

void ThrowSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::system_category(), what);
}

}  // namespace kelvane::platform
