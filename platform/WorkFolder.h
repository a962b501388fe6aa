#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/HeldFolder.h"

namespace kelvane::platform {

// A new private folder `name` in `parent`, never an existing one, marked as in use for as long
// as it is held; nothing when it cannot be made.
std::optional<HeldFolder> CreateWorkFolder(const HeldFolder& parent, const std::string& name);

// Removes everything in the held folder and then the folder itself, if `name` in `parent` is
// still that folder; links are removed, never followed. The folder is let go. Errors are ignored.
void RemoveWorkFolder(const HeldFolder& parent, HeldFolder folder,
                      const std::string& name) noexcept;

// Removes the work folders in `parent` (entries whose name `isWorkFolder` accepts) that a run
// left behind when it was killed: the user's own real folders, not in use by any run, and made
// more than a minute ago. Errors are ignored.
void RemoveAbandonedWorkFolders(const HeldFolder& parent,
                                const std::function<bool(const std::string&)>& isWorkFolder);

}  // namespace kelvane::platform
