#pragma once

#include <string>
#include <vector>

#include "platform/HeldFolder.h"

namespace kelvane {

// Removes the report that an earlier run wrote into the report folder, when the folder holds that
// and nothing else: a page index.html that carries the report page's mark, and pictures that the
// page shows, named as the report names them and starting as PNG files do; links and folders are
// never taken for a part of it. `names` are the folder's entries. Everything is read and removed
// through the held folder, so that another user who may change its parent cannot redirect a read
// or a removal. The pictures go first and the page last, so that a removal cut short leaves a
// report that a later run still knows. False, with nothing removed, for a folder that holds
// anything else. Throws when a part of the report cannot be removed.
bool RemoveEarlierReport(const platform::HeldFolder& reportFolder,
                         const std::vector<std::string>& names);

}  // namespace kelvane
