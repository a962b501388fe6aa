#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvane::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder joined with a relative path, a separator inserted only when the folder does not
// end in one.
std::string JoinPath(const std::string& folder, const std::string& relative);

// The per-user temporary folder, ending in a separator.
std::string TemporaryFolder();

// A regular file (after following symbolic links): not a folder, pipe, socket or device.
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);

// Creates one private folder (owner only); false when it exists already or cannot be made.
bool CreatePrivateFolder(const std::string& path);

// Removes a folder and everything in it without following symbolic links; errors are ignored.
void RemoveTree(const std::string& path) noexcept;

// Removes a file (a link itself, not what it points to); a missing file is fine. Throws
// std::system_error for any other failure.
void RemoveFile(const std::string& path);

// Why a path of the program's own that already exists is not safe to trust (another user owns it,
// others may write to it, or it is a symbolic link or not of the expected kind); nothing when it
// is safe. Throws std::system_error when the path cannot be examined.
enum class EntryKind { kFolder, kFile };
std::optional<std::string> UnsafeOwnEntry(const std::string& path, EntryKind kind);

// Whether anything (even a dangling symbolic link) is at the path.
bool EntryExists(const std::string& path);

// Writes the bytes under a temporary name in the same folder and renames it into place, so that
// nobody ever sees a half-written file. Throws std::system_error.
enum class FileMode { kPrivate, kPrivateExecutable };
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileMode mode);

// The whole content of a file. Throws std::system_error.
std::string ReadWholeFile(const std::string& path);

// A file open for reading, closed when the object goes.
class InputFile {
 public:
  // Throws std::system_error when the file cannot be opened.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to buffer.size() bytes; 0 at the end of the file. Throws std::system_error.
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Moves to an absolute offset. Throws std::system_error.
  void Seek(std::int64_t offset);

 private:
#ifdef _WIN32
  void* handle_;
#else
  int descriptor_;
#endif
};

}  // namespace kelvane::platform
