#pragma once

#include <string_view>

#include "platform/Console.h"

namespace kelvane::platform {

enum class WriteOutcome { kWritten, kClosed, kFailed };

// Writes all of the text to one of the program's own streams (one implementation per system);
// kClosed when the reader has gone; kFailed with errno saying why.
WriteOutcome WriteToStream(Stream stream, std::string_view text);

}  // namespace kelvane::platform
