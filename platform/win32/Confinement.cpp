#include "platform/Confinement.h"

namespace kelvane::platform {

// A job object is all Windows needs for what the confinement gives there.
std::optional<std::string> ConfinementShortfall() { return std::nullopt; }

}  // namespace kelvane::platform
