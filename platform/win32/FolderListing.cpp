#include "platform/FolderListing.h"

#include <windows.h>

#include <system_error>

#include "platform/FileSystem.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {

// Hidden and system entries are listed like any other. A folder that is a reparse point (a
// link or junction) is not followed, so that a loop cannot trap the walk.
WalkedFolder::WalkedFolder(const std::string& path) : path_(path) {}

WalkedFolder::WalkedFolder(const WalkedFolder& parent, const std::string& name)
    : path_(JoinPath(parent.path_, name)) {}

bool WalkedFolder::List(std::vector<FolderEntry>& entries, std::string& reason) const {
  std::wstring pattern = Widen(path_);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW item;
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &item, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    reason = std::system_category().message(static_cast<int>(::GetLastError()));
    return false;
  }
  do {
    const std::wstring_view name = item.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool folder = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folder && link) continue;
    entries.push_back({Narrow(name), folder});
  } while (::FindNextFileW(search, &item));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    reason = std::system_category().message(static_cast<int>(error));
    return false;
  }
  return true;
}

}  // namespace kelvane::platform
