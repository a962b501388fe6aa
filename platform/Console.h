#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::platform {

#ifdef _WIN32
inline constexpr std::string_view kLineTerminator = "\r\n";
#else
inline constexpr std::string_view kLineTerminator = "\n";
#endif

// Makes the console show the program's output as UTF-8 (no byte-order mark is written).
void UseUtf8Output();

// Writes the text to standard output at once, unbuffered. Whole writes from several threads never
// mix. A closed standard output counts as an interruption (see Interrupt.h). Returns false on
// failure.
bool WriteStandardOutput(std::string_view text);

// Why a write to standard output failed (other than a closed output) the first time one did;
// nothing while every write succeeded.
std::optional<std::string> LostOutputReason();

// Writes the text to standard error at once; failures are ignored.
void WriteStandardError(std::string_view text);

enum class Stream { kOutput, kError };
bool IsTerminal(Stream stream);

}  // namespace kelvane::platform
