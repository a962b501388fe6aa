/*
 * Judges entries by their attribute bits alone and opens folders so that a link is opened itself,
 * not its target.
 */
#include "platform/win32/OwnEntry.h"

#include "platform/win32/Utf8.h"

namespace kelvane::platform {

std::optional<std::string> WhyNotOwn(DWORD attributes, EntryKind kind) {
  // Tested first, because a link to a folder can carry the directory bit too and would pass as a
  // folder below.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a symbolic link";
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (kind == EntryKind::kFolder && !isFolder) return "it is not a folder";
  if (kind == EntryKind::kRegularFile && isFolder) return "it is not a regular file";
  return std::nullopt;
}

HANDLE OpenFolderHandle(const std::string& path, DWORD share) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  return ::CreateFileW(Widen(path).c_str(), FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE, share,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace kelvane::platform
