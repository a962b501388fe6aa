#include "platform/TemporaryFolder.h"

#include <windows.h>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {

// The temporary folder on Windows is the user's own, under the user's profile.
HeldFolder OpenTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  const std::string path = Narrow(std::wstring_view(buffer, length));
  const HANDLE handle = ::CreateFileW(buffer, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw UnsafeEntry(path, "no folder is there");
  return HeldFolder(path, handle);
}

}  // namespace kelvane::platform
