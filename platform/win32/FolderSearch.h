#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kelvane::platform {

// Lists a folder's entries as the system's folder search gives them, "." and ".." left out:
// `take` gets each entry's data. 0 once every entry was taken, else the system error code that
// stopped the listing. The search is closed however the listing ends, a `take` that throws too.
unsigned long SearchFolder(std::wstring folder,
                           const std::function<void(const WIN32_FIND_DATAW&)>& take);

}  // namespace kelvane::platform
