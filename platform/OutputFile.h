#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvane::platform {

// Files that the program writes for the user, with the user's usual permissions.

enum class NewFile { kWritten, kNameTaken, kFolderNotWritable };

// Writes the bytes to a new file at the path, never to an existing one (nor through a link):
// kNameTaken when something of that name exists, kFolderNotWritable when the folder refuses new
// files. A file that cannot be written whole is removed. Throws std::system_error otherwise.
NewFile WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes the bytes under a new name beside the path and renames the file into place, so that
// the path never shows half a file and a link at the path is replaced, not followed. Throws
// std::system_error.
void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Renames a file to the path, in place of any file there. Throws std::system_error.
void MoveReplacing(const std::string& from, const std::string& to);

// Removes the file at the path (a link itself); errors are ignored.
void RemoveFileAtPath(const std::string& path) noexcept;

// Makes the folder (its parent must exist): true when it was made, false when a folder of that
// name exists already. Throws std::system_error otherwise.
bool CreateFolder(const std::string& path);

// Why another user could change what the program writes into the existing folder (it is theirs,
// or others may write to it); nothing when only the user can. Windows: nothing (its folders'
// access lists are not examined).
std::optional<std::string> SharedFolderReason(const std::string& path);

// The part of the path before its last separator ("" when it has none), and the part after.
std::string FolderOfPath(const std::string& path);
std::string NameInPath(const std::string& path);

inline std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kelvane::platform
