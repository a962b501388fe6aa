#include "platform/CheckedInput.h"

#include <windows.h>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {

// Windows hands the tool the file by name; while this handle is open with read-only sharing,
// nobody can write to the file, rename it or delete it, so the name keeps naming this file.
CheckedInput::CheckedInput(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) state_ = State::kUnreadable;
    return;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(file);
    return;
  }
  handle_ = file;
  state_ = State::kOpen;
  size_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

CheckedInput::~CheckedInput() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

}  // namespace kelvane::platform
