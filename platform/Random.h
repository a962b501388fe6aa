#pragma once

#include <cstdint>
#include <span>

namespace kelvane::platform {

// Fills the buffer from the system's secure random source. Throws std::system_error.
void FillRandom(std::span<std::uint8_t> buffer);

}  // namespace kelvane::platform
