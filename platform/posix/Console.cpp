#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/ConsoleStream.h"
#include "platform/OutputFile.h"
#include "platform/posix/Descriptor.h"

namespace kelvane::platform {
namespace {

int StreamDescriptor(Stream stream) {
  return stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

// A POSIX terminal shows the bytes it gets; the program writes UTF-8 already.
void UseUtf8Output() {}

WriteOutcome WriteToStream(Stream stream, std::string_view text) {
  const int error = WriteAll(StreamDescriptor(stream), AsBytes(text));
  if (error == 0) return WriteOutcome::kWritten;
  // The caller reads errno for the reason.
  errno = error;
  return error == EPIPE ? WriteOutcome::kClosed : WriteOutcome::kFailed;
}

bool IsTerminal(Stream stream) { return ::isatty(StreamDescriptor(stream)) == 1; }

}  // namespace kelvane::platform
