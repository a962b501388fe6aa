/*
 * Opens private folders and forms the paths of entries in them. On Windows a held folder's entries
 * are reached by its path, so opening the folder without delete sharing matters: while the handle
 * is held, the folder cannot be renamed or removed.
 */
#include "platform/HeldFolder.h"

#include <windows.h>

#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "platform/win32/OwnEntry.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {
std::string HeldFolder::PathThroughHandle(const std::string& name, int) const {
  // The path already ends in a separator.
  return path_ + name;
}

std::string HeldFolder::PathThroughHandle(const std::string& name) const { return path_ + name; }

HeldFolder OpenPrivateFolder(const HeldFolder& parent, const std::string& name) {
  const std::string path = parent.path() + name;
  // An existing entry is accepted for now, even if it is a file; the check below decides whether
  // it can be used.
  if (!::CreateDirectoryW(Widen(path).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    ThrowSystemError("cannot create the folder " + path);
  }
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowSystemError("cannot examine " + path);
  if (const std::optional<std::string> reason = WhyNotOwn(attributes, EntryKind::kFolder)) {
    throw UnsafeEntry(path, *reason);
  }
  const HANDLE handle = OpenFolderHandle(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) ThrowSystemError("cannot open the folder " + path);
  return HeldFolder(path + "\\", handle);
}

// Execution is not examined here; every folder counts as allowing it.
bool AllowsExecution(const HeldFolder&) { return true; }

}  // namespace kelvane::platform
