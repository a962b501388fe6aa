#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/Interrupt.h"

namespace kelvane::platform {
namespace {

std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns 0 or the errno of the failed write.
int WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

// A POSIX terminal shows the bytes it gets; the program writes UTF-8 already.
void UseUtf8Output() {}

bool WriteStandardOutput(std::string_view text) {
  int error = 0;
  {
    std::lock_guard lock(WriteMutex());
    error = WriteAll(STDOUT_FILENO, text);
  }
  if (error == EPIPE) RequestInterrupt(SIGPIPE);
  return error == 0;
}

void WriteStandardError(std::string_view text) {
  std::lock_guard lock(WriteMutex());
  WriteAll(STDERR_FILENO, text);
}

bool IsTerminal(Stream stream) {
  return ::isatty(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace kelvane::platform
