/*
 * Takes random bytes from the system's preferred generator, which is why the algorithm handle is
 * null; any status but zero is thrown, so a failure cannot pass for random data.
 */
#include "platform/Random.h"

#include <windows.h>

// Needs the types of windows.h.
#include <bcrypt.h>

#include <system_error>

namespace kelvane::platform {

void FillRandom(std::span<std::uint8_t> buffer) {
  const NTSTATUS status = ::BCryptGenRandom(
      nullptr, buffer.data(), static_cast<ULONG>(buffer.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0)
    throw std::system_error(static_cast<int>(status), std::system_category(),
                            "cannot read random bytes");
}

}  // namespace kelvane::platform
