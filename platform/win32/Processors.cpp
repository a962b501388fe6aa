/*
 * Counts the set bits of the process's affinity mask: 0x0F gives 4, a failed query or an empty
 * mask 1.
 */
#include "platform/Processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>

namespace kelvane::platform {

int AvailableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  return std::max(1, std::popcount(static_cast<unsigned long long>(process)));
}

}  // namespace kelvane::platform
