#pragma once

#include <string>

// How Kelvane fails. The analyzer's check operations return their negative codes and a
// MatchState: those are the program's interface, which callers and scripts read. Below them every
// failure is thrown, always as a type derived from std::exception: std::system_error for a
// failed system call, Interrupted for an interruption, std::runtime_error for the rest. A
// function that can also answer "no" without failing says so in its return value instead.
namespace kelvane::platform {

// Throws std::system_error for the error that the system call which just failed left (POSIX:
// errno; Windows: GetLastError()), its message `what` could not be done.
[[noreturn]] void ThrowSystemError(const std::string& what);
// The same for an error kept from the call that failed (an errno value; on Windows a system
// error code).
[[noreturn]] void ThrowSystemError(int error, const std::string& what);

}  // namespace kelvane::platform
