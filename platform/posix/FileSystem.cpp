/*
 * Tells what a path leads to, and reads a file through one descriptor whose offset Read and Seek
 * share.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace kelvane::platform {

// stat follows links, so a link to a regular file counts; a failed stat, as for a missing path,
// gives false.
bool IsFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

InputFile::InputFile(const std::string& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (descriptor_.get() < 0) ThrowSystemError("cannot open " + path);
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t count = ::read(descriptor_.get(), buffer.data(), buffer.size());
    // This can be less than the buffer holds; for a buffer with room, 0 means the end.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) ThrowSystemError("cannot read");
  }
}

void InputFile::Seek(std::int64_t offset) {
  if (::lseek(descriptor_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
    ThrowSystemError("cannot seek");
}

}  // namespace kelvane::platform
