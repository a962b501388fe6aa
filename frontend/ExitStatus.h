#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// A POSIX parent sees only 8 bits of the exit status, so a check's result code is reduced to
// 0 (nothing wrong), 1 (a fake file, no failure) or 2 (a check failed).
int ExitStatusOfCheck(std::int32_t resultCode);

// "ResultCode: <signed decimal> (0x<8 upper-case hex digits>)", the whole word for callers.
std::string ResultCodeLine(std::int32_t resultCode);

}  // namespace kelvane
