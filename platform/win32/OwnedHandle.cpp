#include "platform/win32/OwnedHandle.h"

#include <windows.h>

#include <algorithm>

namespace kelvane::platform {
namespace {

void CloseHeld(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
}

}  // namespace

OwnedHandle::~OwnedHandle() { CloseHeld(handle_); }

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    CloseHeld(handle_);
    handle_ = other.release();
  }
  return *this;
}

unsigned long WriteAll(void* file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // One WriteFile takes at most a DWORD's worth; a gigabyte at a time stays well below it.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes = bytes.subspan(written);
  }
  return 0;
}

}  // namespace kelvane::platform
