#pragma once

#include <cstdint>

#include "platform/Confinement.h"

namespace kelvane {

// The sandbox the tool runs in (none unless `confined`), for an input file of `inputBytes` (0 for
// the version query):
// memory for the decoded audio of any input of that size with a wide margin (the threads'
// reservations grow with the processors), a file-size limit far above the picture's 130 KB.
platform::Confinement ToolConfinement(bool confined, std::uint64_t inputBytes);

}  // namespace kelvane
