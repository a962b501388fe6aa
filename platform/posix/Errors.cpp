/*
 * Throws std::system_error in the generic category, from a given error number or the current
 * errno.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <system_error>

namespace kelvane::platform {

void ThrowSystemError(const std::string& what) { ThrowSystemError(errno, what); }

void ThrowSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace kelvane::platform
