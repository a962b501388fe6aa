#pragma once

#include <string>
#include <vector>

namespace kelvane::platform {

struct FolderEntry {
  std::string name;
  bool isFolder;
};

// The files and the real folders directly in one folder. Links to files are files; links to
// folders, and anything else, are left out. False, with the reason, when the folder cannot be
// read (the entries read before the failure are kept).
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& reason);

}  // namespace kelvane::platform
