#include "platform/FolderListing.h"

#include <windows.h>

#include <system_error>

#include "platform/FileSystem.h"
#include "platform/win32/FolderSearch.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {

// Hidden and system entries are listed like any other. A folder that is a reparse point (a
// link or junction) is not followed, so that a loop cannot trap the walk.
WalkedFolder::WalkedFolder(const std::string& path) : path_(path) {}

WalkedFolder::WalkedFolder(const WalkedFolder& parent, const std::string& name)
    : path_(JoinPath(parent.path_, name)) {}

bool WalkedFolder::List(std::vector<FolderEntry>& entries, std::string& reason) const {
  const unsigned long error = SearchFolder(Widen(path_), [&](const WIN32_FIND_DATAW& item) {
    const bool folder = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!(folder && link)) entries.push_back({Narrow(item.cFileName), folder});
  });
  if (error != 0) reason = std::system_category().message(static_cast<int>(error));
  return error == 0;
}

}  // namespace kelvane::platform
