#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/OwnedHandle.h"
#else
#include "platform/posix/Descriptor.h"
#endif

namespace kelvane::platform {

struct FolderEntry {
  std::string name;
  bool isFolder;
};

// A folder of a walk, opened once and listed. On POSIX it is held by descriptor and its
// subfolders are opened relative to it, so that a tree deeper than the longest path is walked
// whole; on Windows it is named by its path.
class WalkedFolder {
 public:
  // The folder at the path (a link given as the path itself is followed).
  explicit WalkedFolder(const std::string& path);
  // A real folder in `parent`, never a link to one.
  WalkedFolder(const WalkedFolder& parent, const std::string& name);
  WalkedFolder(const WalkedFolder&) = delete;
  WalkedFolder& operator=(const WalkedFolder&) = delete;

  // The files and the real folders directly in the folder. Links to files are files; links to
  // folders, and anything else, are left out. False, with the reason, when the folder cannot be
  // opened or read (the entries read before the failure are kept).
  bool List(std::vector<FolderEntry>& entries, std::string& reason) const;

 private:
#ifdef _WIN32
  std::string path_;
#else
  Descriptor descriptor_;
  int openError_ = 0;
#endif
};

}  // namespace kelvane::platform
