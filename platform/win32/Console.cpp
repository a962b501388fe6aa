#include "platform/Console.h"

#include <windows.h>

#include <mutex>

#include "platform/Interrupt.h"

namespace kelvane::platform {
namespace {

// The number a closed output has as a signal on POSIX: the interruption it causes is the same.
constexpr int kClosedOutput = 13;

std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns 0 or the error of the failed write.
DWORD WriteAll(DWORD stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream);
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      return ::GetLastError();
    }
    text.remove_prefix(written);
  }
  return 0;
}

}  // namespace

void UseUtf8Output() { ::SetConsoleOutputCP(CP_UTF8); }

bool WriteStandardOutput(std::string_view text) {
  DWORD error = 0;
  {
    std::lock_guard lock(WriteMutex());
    error = WriteAll(STD_OUTPUT_HANDLE, text);
  }
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) RequestInterrupt(kClosedOutput);
  return error == 0;
}

void WriteStandardError(std::string_view text) {
  std::lock_guard lock(WriteMutex());
  WriteAll(STD_ERROR_HANDLE, text);
}

bool IsTerminal(Stream stream) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

}  // namespace kelvane::platform
