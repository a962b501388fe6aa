#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/HeldFolder.h"

namespace kelvane::platform {

// Files that the program writes for the user, with the user's usual permissions (what the umask
// leaves of 0666, and of 0777 for a folder), into a folder of the user's that is opened once and
// held: every file is made relative to that handle, so that renaming the folder or its parent,
// or putting another folder or a link in its place, cannot move a write elsewhere. (On Windows
// the held handle keeps the folder from being renamed or removed.)

// The folder at the path ("" is the current folder), never through a link at its last part.
// Throws std::runtime_error for a link, std::system_error otherwise.
HeldFolder OpenOutputFolder(const std::string& path);

// The folder made at the path (its parent must exist) and held, `made` true: the user's own, with
// the permissions the umask gives; or the folder found there, held as OpenOutputFolder holds it,
// `made` false. Throws as OpenOutputFolder does.
HeldFolder MakeOutputFolder(const std::string& path, bool& made);

// Why another user could change what the program writes into the folder (it is theirs, or
// others may write to it); nothing when only the user can. Write permission for the folder's
// group is the user's alone when that group is the user's private group (named after the user,
// with no other member, and no other account's own group), as many systems give every user.
// Windows: nothing (its folders' access lists are not examined).
std::optional<std::string> SharedFolderReason(const HeldFolder& folder);

// The names in the folder, without "." and "..". Throws std::system_error.
std::vector<std::string> FolderEntryNames(const HeldFolder& folder);

enum class NewFile { kWritten, kNameTaken, kFolderNotWritable };

// Writes the bytes to a new file `name` in the folder, never to an existing one (nor through a
// link): kNameTaken when something of that name exists, kFolderNotWritable when the folder
// refuses new files. A file that cannot be written whole is removed. Throws std::system_error
// otherwise.
NewFile WriteNewFile(const HeldFolder& folder, const std::string& name,
                     std::span<const std::uint8_t> bytes);

// Writes the bytes under a new short name in the folder and renames the file to `name`, so that
// the name never shows half a file and a link there is replaced, not followed. Throws
// std::system_error.
void ReplaceFile(const HeldFolder& folder, const std::string& name,
                 std::span<const std::uint8_t> bytes);

// Renames the file `from` in the folder to `to`, in place of any file there. Throws
// std::system_error.
void MoveReplacing(const HeldFolder& folder, const std::string& from, const std::string& to);

// What is at `name` in the folder, a link not followed: nothing, a regular file whose content
// begins with `start`, or anything else.
enum class ExistingFile { kNone, kBeginsSo, kOther };
ExistingFile ExistingFileAt(const HeldFolder& folder, const std::string& name,
                            std::span<const std::uint8_t> start);

// The first `limit` bytes (fewer in a shorter file) of the regular file `name` in the folder, a
// link not followed; nothing when anything else is there or it cannot be read.
std::optional<std::string> ReadFileStart(const HeldFolder& folder, const std::string& name,
                                         std::size_t limit);
// The same, `missing` telling whether nothing at all is at `name`.
std::optional<std::string> ReadFileStart(const HeldFolder& folder, const std::string& name,
                                         std::size_t limit, bool& missing);

// The part of the path before its last separator ("" when it has none), and the part after.
std::string FolderOfPath(const std::string& path);
std::string NameInPath(const std::string& path);

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kelvane::platform
