#pragma once

#include <windows.h>

#include <optional>
#include <string>

// How the Windows implementations hold folders of the program's own, and the one rule by which
// they trust such a file or folder.
namespace kelvane::platform {

enum class EntryKind { kFolder, kRegularFile };

// Why an entry with these attributes is not to be trusted as one of the program's own; nothing
// when it is: it must be of the kind, and not a link (a reparse point).
std::optional<std::string> WhyNotOwn(DWORD attributes, EntryKind kind);

// Folders are held with the right to delete them and without letting anyone else do so (or
// rename them) while they are held; a cleaner that cannot open one this way leaves it alone.
HANDLE OpenFolderHandle(const std::string& path, DWORD share);

}  // namespace kelvane::platform
