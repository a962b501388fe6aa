#include "platform/Console.h"

#include <mutex>

#include "platform/ConsoleStream.h"
#include "platform/Interrupt.h"

namespace kelvane::platform {
namespace {

// The number SIGPIPE has: a closed standard output interrupts the program as that signal would.
constexpr int kClosedOutputSignal = 13;

std::mutex writeMutex;

WriteOutcome WriteWhole(Stream stream, std::string_view text) {
  std::lock_guard lock(writeMutex);
  return WriteToStream(stream, text);
}

}  // namespace

bool WriteStandardOutput(std::string_view text) {
  const WriteOutcome outcome = WriteWhole(Stream::kOutput, text);
  if (outcome == WriteOutcome::kClosed) RequestInterrupt(kClosedOutputSignal);
  return outcome == WriteOutcome::kWritten;
}

void WriteStandardError(std::string_view text) { WriteWhole(Stream::kError, text); }

}  // namespace kelvane::platform
