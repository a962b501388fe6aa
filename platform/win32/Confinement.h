#pragma once

#include <windows.h>

#include "platform/Confinement.h"

namespace kelvane::platform {

// A job for a confined child: it dies when the job's last handle closes (with the program at
// the latest), may not start another process or break away, has the memory limit, and reaches
// no desktop, clipboard, global atoms, system settings or other processes' window handles. The
// caller owns the handle. Throws std::system_error.
HANDLE CreateConfiningJob(const Confinement& confinement);

}  // namespace kelvane::platform
