#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

// The one rule by which the POSIX implementations trust a file or folder of the program's own.
namespace kelvane::platform {

enum class EntryKind { kFolder, kRegularFile };

// Why the entry is not to be trusted as one of the user's own; nothing when it is: it must be of
// the kind, owned by the user (or, with `rootToo`, by root), and have none of the permission
// bits `closed` (by default: nobody else may write to it).
std::optional<std::string> WhyNotOwn(const struct stat& status, EntryKind kind,
                                     mode_t closed = S_IWGRP | S_IWOTH, bool rootToo = false);

// Why `name` in the folder could not be opened without following a link: a link, an entry that
// WhyNotOwn refuses, or the error of the open.
std::string WhyNotOpened(int folder, const std::string& name, EntryKind kind);

}  // namespace kelvane::platform
