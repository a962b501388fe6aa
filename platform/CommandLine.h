#pragma once

#include <string>
#include <vector>

namespace kelvane::platform {

// Whether the process exit value carries all 32 bits of a result code to the parent (Windows),
// or only 8 (POSIX).
#ifdef _WIN32
inline constexpr bool kExitValueHoldsWholeWord = true;
#else
inline constexpr bool kExitValueHoldsWholeWord = false;
#endif

// The program's arguments (without its own name), in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// One Windows command line from an argument list, quoted by the rules that CommandLineToArgvW
// and the C runtime use to split it again: every argument comes back whole, whatever it holds
// (blanks, quotes, backslashes before quotes, nothing at all).
std::string QuoteWindowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace kelvane::platform
