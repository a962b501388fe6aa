#pragma once

#include <string>

// How Kelvane fails. The analyzer's check operations return their negative codes and a
// MatchState: those are the program's interface, which the result code and the report lines
// carry. Everything they call (the platform layer, the tool's provisioning, the pictures and the
// reports) throws, and only types derived from std::exception: std::system_error for a failed
// system call, Interrupted for an interruption, std::invalid_argument or std::out_of_range for a
// value that a function does not take, std::runtime_error (UnsafeEntry among them) for the rest.
// The check operations and the program's main turn what they catch into a code or an exit
// status. An answer that is no failure (nothing there, a name taken) is a return value.
namespace kelvane::platform {

// Throws std::system_error for the error that the system call which just failed left (POSIX:
// errno; Windows: GetLastError()), `what` saying what could not be done ("cannot open " + path).
[[noreturn]] void ThrowSystemError(const std::string& what);
// The same for an error kept from the call that failed (an errno value; on Windows a system
// error code).
[[noreturn]] void ThrowSystemError(int error, const std::string& what);

}  // namespace kelvane::platform
