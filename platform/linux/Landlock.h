#pragma once

namespace kelvane::platform {

// The highest Landlock ABI this kernel offers; 0 when it offers none (too old, or turned off).
int LandlockAbi();

// A Landlock rule set, with every right the kernel knows handled, that lets the program file be
// started and read and the folder have files read, written, made and removed in it: nothing
// else. Either descriptor may be -1. -1 without Landlock.
int CreateLandlockRuleset(int program, int folder);

}  // namespace kelvane::platform
