#pragma once

#include "platform/HeldFolder.h"

namespace kelvane::platform {

// The temporary folder: TMPDIR when it is set (refused when it names no folder), else the
// platform's per-user default. Refused when another user owns it (root excepted) or may change
// it (group or others may write, unless it is root's and sticky). Throws UnsafeEntry.
HeldFolder OpenTemporaryFolder();

}  // namespace kelvane::platform
