#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/ConsoleStream.h"

namespace kelvane::platform {
namespace {

int Descriptor(Stream stream) { return stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

// A POSIX terminal shows the bytes it gets; the program writes UTF-8 already.
void UseUtf8Output() {}

WriteOutcome WriteToStream(Stream stream, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(Descriptor(stream), text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno == EPIPE ? WriteOutcome::kClosed : WriteOutcome::kFailed;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return WriteOutcome::kWritten;
}

bool IsTerminal(Stream stream) { return ::isatty(Descriptor(stream)) == 1; }

}  // namespace kelvane::platform
