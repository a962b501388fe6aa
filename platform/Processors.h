#pragma once

namespace kelvane::platform {

// The number of processors this process may run on (its affinity), at least 1.
int AvailableProcessorCount();

}  // namespace kelvane::platform
