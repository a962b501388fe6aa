/*
 * Runs the system's folder search over one folder and passes its entries to a callback, without
 * descending into subfolders.
 */
#include "platform/win32/FolderSearch.h"

#include <memory>
#include <string_view>

namespace kelvane::platform {
namespace {

struct SearchCloser {
  void operator()(void* search) const { ::FindClose(search); }
};

}  // namespace

unsigned long SearchFolder(std::wstring folder,
                           const std::function<void(const WIN32_FIND_DATAW&)>& take) {
  // "D:\pics" becomes "D:\pics\*". "D:" becomes "D:*", the drive's current folder, where a
  // backslash would mean its root. An empty path searches the current folder.
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/' && folder.back() != L':')
    folder += L'\\';
  folder += L'*';
  WIN32_FIND_DATAW item;
  const HANDLE first =
      ::FindFirstFileExW(folder.c_str(), FindExInfoBasic, &item, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) return ::GetLastError();
  // Wrapped only after the check above, since unique_ptr would take the invalid handle for a real
  // one.
  const std::unique_ptr<void, SearchCloser> search(first);
  do {
    const std::wstring_view name = item.cFileName;
    if (name != L"." && name != L"..") take(item);
  } while (::FindNextFileW(search.get(), &item));
  // The search also returns false at its normal end; only the error code tells that from a
  // failure.
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

}  // namespace kelvane::platform
