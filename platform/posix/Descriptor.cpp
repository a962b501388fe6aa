#include "platform/posix/Descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvane::platform {

namespace {

// Keeps errno, so that a descriptor closed on the way out of a failed call leaves its error.
void Close(int descriptor) {
  if (descriptor < 0) return;
  const int error = errno;
  ::close(descriptor);
  errno = error;
}

}  // namespace

Descriptor::~Descriptor() { Close(descriptor_); }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    Close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

int WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ReadEntryNames(int folder, std::vector<std::string>& names) {
  // The listing reads its own copy of the descriptor, which closedir closes.
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
  if (listing == nullptr) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    return error;
  }
  // The copy shares its place with the descriptor, where an earlier listing may have ended.
  ::rewinddir(listing);
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(listing);
    if (item == nullptr) break;
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  return error;
}

bool HasProcSelfFd() {
  static const bool present = ::access("/proc/self/fd", X_OK) == 0;
  return present;
}

std::string ProcSelfFd(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

}  // namespace kelvane::platform
