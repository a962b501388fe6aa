#include "platform/CheckedInput.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {

// Windows hands the tool the file by name; while this handle is open with read-only sharing,
// nobody can write to the file, rename it or delete it, so the name keeps naming this file.
CheckedInput::CheckedInput(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  OwnedHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) state_ = State::kUnreadable;
    return;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  handle_ = std::move(file);
  state_ = State::kOpen;
  size_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

// The tool opens the file by its name, so moving this handle's position changes nothing for it.
std::size_t CheckedInput::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (state_ != State::kOpen) return 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  if (!::ReadFile(handle_.get(), buffer.data(), wanted, &count, &at)) return 0;
  return count;
}

}  // namespace kelvane::platform
