#pragma once

#include <string>
#include <vector>

#include "platform/FolderListing.h"

namespace kelvane {

// Removes the report that an earlier run wrote into the report folder, when the folder holds that
// and nothing else: a page index.html that carries the report page's mark, and pictures that the
// page shows, named as the report names them and starting as PNG files do; links and folders are
// never taken for a part of it. The pictures go first and the page last, so that a removal cut
// short leaves a report that a later run still knows. False, with nothing removed, for a folder
// that holds anything else. Throws when a part of the report cannot be removed.
bool RemoveEarlierReport(const std::string& reportFolder,
                         const std::vector<platform::FolderEntry>& entries);

}  // namespace kelvane
