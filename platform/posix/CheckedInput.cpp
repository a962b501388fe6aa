#include "platform/CheckedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

#include "platform/posix/Descriptor.h"

namespace kelvane::platform {
namespace {

// Opens a path of any length: one longer than the system takes at once (a file deep in a tree
// that the walk went through by descriptor) is opened a part at a time, each part relative to
// the folder before it.
int OpenAnyLength(const std::string& path, int flags) {
  std::string_view rest = path;
  Descriptor folder;  // none: the current folder
  const auto from = [&folder] { return folder.get() < 0 ? AT_FDCWD : folder.get(); };
  while (rest.size() >= PATH_MAX) {
    const std::size_t slash = rest.substr(0, PATH_MAX - 1).rfind('/');
    if (slash == std::string_view::npos || slash == 0) {
      errno = ENAMETOOLONG;
      return -1;
    }
    Descriptor next(::openat(from(), std::string(rest.substr(0, slash)).c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) return -1;
    folder = std::move(next);
    rest.remove_prefix(slash + 1);
  }
  return ::openat(from(), std::string(rest).c_str(), flags);
}

// Opens for reading the file that `located` (an O_PATH descriptor) names. Through /proc the very
// file located is opened; without /proc the name is opened again and must give the same file.
int ReopenForReading(int located, const std::string& path, const struct stat& status) {
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const int reopened = ::open(ProcSelfFd(located).c_str(), kFlags);
  if (reopened >= 0 || errno != ENOENT) return reopened;
  Descriptor byName(OpenAnyLength(path, kFlags));
  struct stat opened {};
  if (byName.get() >= 0 && (::fstat(byName.get(), &opened) != 0 || !SameFile(opened, status))) {
    errno = ENOENT;
    return -1;
  }
  return byName.release();
}

}  // namespace

CheckedInput::CheckedInput(const std::string& path) {
  // O_PATH finds the file (following links, as a check of a link to a file should) without
  // opening it, so a device or a pipe under the name is never opened.
  const Descriptor located(OpenAnyLength(path, O_PATH | O_CLOEXEC));
  if (located.get() < 0) return;
  struct stat status {};
  if (::fstat(located.get(), &status) == 0 && S_ISREG(status.st_mode)) {
    handle_ = Descriptor(ReopenForReading(located.get(), path, status));
    if (handle_.get() >= 0) {
      // The descriptor is the tool's to read in the ordinary, blocking way.
      ::fcntl(handle_.get(), F_SETFL, ::fcntl(handle_.get(), F_GETFL) & ~O_NONBLOCK);
      state_ = State::kOpen;
      size_ = static_cast<std::uint64_t>(status.st_size);
    } else {
      state_ = errno == ENOENT ? State::kMissing : State::kUnreadable;
    }
  }
}

std::size_t CheckedInput::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (state_ != State::kOpen) return 0;
  for (;;) {
    const ssize_t count =
        ::pread(handle_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return 0;
  }
}

}  // namespace kelvane::platform
