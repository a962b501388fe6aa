/*
 * Writes text to the program's standard streams and tells whether they are consoles. System errors
 * are sorted into a reader that has gone and a real failure, whose cause is left in errno.
 */
#include "platform/Console.h"

#include <windows.h>

#include <cerrno>

#include "platform/ConsoleStream.h"
#include "platform/OutputFile.h"
#include "platform/win32/OwnedHandle.h"

namespace kelvane::platform {
namespace {

HANDLE StreamHandle(Stream stream) {
  return ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

void UseUtf8Output() { ::SetConsoleOutputCP(CP_UTF8); }

WriteOutcome WriteToStream(Stream stream, std::string_view text) {
  const DWORD error = WriteAll(StreamHandle(stream), AsBytes(text));
  if (error == 0) return WriteOutcome::kWritten;
  // Both codes mean that the other end of the pipe was closed.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return WriteOutcome::kClosed;
  errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
  return WriteOutcome::kFailed;
}

bool IsTerminal(Stream stream) {
  const HANDLE handle = StreamHandle(stream);
  DWORD mode = 0;
  // The NUL device is a character device too, but has no console mode, so both tests are needed.
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

}  // namespace kelvane::platform
