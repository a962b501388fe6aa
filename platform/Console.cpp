#include "platform/Console.h"

#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/ConsoleStream.h"
#include "platform/Interrupt.h"

namespace kelvane::platform {
namespace {

// The number SIGPIPE has: a closed standard output interrupts the program as that signal would.
constexpr int kClosedOutputSignal = 13;

std::mutex writeMutex;
std::optional<std::string> lostOutputReason;  // guarded by writeMutex

WriteOutcome WriteWhole(Stream stream, std::string_view text) {
  std::lock_guard lock(writeMutex);
  return WriteToStream(stream, text);
}

}  // namespace

bool WriteStandardOutput(std::string_view text) {
  const int errorBefore = errno;
  const WriteOutcome outcome = WriteWhole(Stream::kOutput, text);
  if (outcome == WriteOutcome::kClosed) RequestInterrupt(kClosedOutputSignal);
  if (outcome == WriteOutcome::kFailed) {
    std::lock_guard lock(writeMutex);
    if (!lostOutputReason) lostOutputReason = std::generic_category().message(errno);
  }
  errno = errorBefore;
  return outcome == WriteOutcome::kWritten;
}

std::optional<std::string> LostOutputReason() {
  std::lock_guard lock(writeMutex);
  return lostOutputReason;
}

void WriteStandardError(std::string_view text) { WriteWhole(Stream::kError, text); }

}  // namespace kelvane::platform
