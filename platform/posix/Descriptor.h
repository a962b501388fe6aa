#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Small pieces that the POSIX implementations share for working with open descriptors.
namespace kelvane::platform {

// How folders are opened to be held or read (O_NOFOLLOW added where a link is refused).
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A descriptor closed when the object goes, unless released; -1 is none. Closing leaves errno as
// it was.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
  // Closes the descriptor held before.
  Descriptor& operator=(Descriptor&& other) noexcept;
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

// Writes all the bytes, as many writes as it takes (a write cut short, or interrupted by a
// signal, goes on where it stopped). 0, or the error that stopped the writing, the bytes before
// it written.
int WriteAll(int descriptor, std::span<const std::uint8_t> bytes);

// Whether two status records are of the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// The names in an open folder, without "." and "..". 0, or the error that stopped the reading
// (the names read before it are kept).
int ReadEntryNames(int folder, std::vector<std::string>& names);

// Whether /proc/self/fd is there, through which a path can go through an open descriptor.
bool HasProcSelfFd();

// "/proc/self/fd/<descriptor>".
std::string ProcSelfFd(int descriptor);

}  // namespace kelvane::platform
