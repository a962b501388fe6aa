#pragma once

#include "platform/Subprocess.h"

// The children that are still running, so that an interruption can stop them. Used by the
// per-system implementations of Child.
namespace kelvane::platform {

// Lists a child; one started after an interruption is stopped at once.
void RegisterChild(NativeHandle child);
void UnregisterChild(NativeHandle child);

// Stops a running child at once (one implementation per system).
void KillChild(NativeHandle child) noexcept;

}  // namespace kelvane::platform
