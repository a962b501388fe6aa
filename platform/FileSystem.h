#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#ifdef _WIN32
#include "platform/win32/OwnedHandle.h"
#else
#include "platform/posix/Descriptor.h"
#endif

namespace kelvane::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder joined with a relative path, a separator inserted only when the folder does not
// end in one.
std::string JoinPath(const std::string& folder, const std::string& relative);

// A regular file (after following symbolic links): not a folder, pipe, socket or device.
bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);

// A file open for reading, closed when the object goes.
class InputFile {
 public:
  // Throws std::system_error when the file cannot be opened.
  explicit InputFile(const std::string& path);

  // Reads up to buffer.size() bytes; 0 at the end of the file. Throws std::system_error.
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Moves to an absolute offset. Throws std::system_error.
  void Seek(std::int64_t offset);

 private:
#ifdef _WIN32
  OwnedHandle handle_;
#else
  Descriptor descriptor_;
#endif
};

}  // namespace kelvane::platform
