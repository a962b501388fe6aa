#include "platform/HeldFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/OwnEntry.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // Linux 6.3: the memory file may be started even where that is limited
#endif

namespace kelvane::platform {
std::string HeldFile::ReadAll() const {
  // Read straight into a string of the file's size (and one byte more, where the end shows):
  // grown a chunk at a time, a picture of a few megabytes went through every doubling of its
  // buffer, each one a fresh mapping faulted in and copied.
  struct stat status {};
  if (::fstat(handle_.get(), &status) != 0)
    ThrowSystemError("cannot read a file of the program's own");
  std::string content(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1, '\0');
  for (std::size_t filled = 0;;) {
    // A file that grew since: room for as much again.
    if (filled == content.size()) content.resize(2 * content.size());
    const ssize_t count = ::pread(handle_.get(), content.data() + filled, content.size() - filled,
                                  static_cast<off_t>(filled));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ThrowSystemError("cannot read a file of the program's own");
    if (count == 0) {
      content.resize(filled);
      return content;
    }
    filled += static_cast<std::size_t>(count);
  }
}

std::optional<HeldFile> OpenOwnFile(const HeldFolder& folder, const std::string& name,
                                    OwnFilePlace place) {
  const std::string path = folder.path() + name;
  // Never blocks on a pipe put in the file's place.
  Descriptor file(
      ::openat(folder.handle(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw UnsafeEntry(path, WhyNotOpened(folder.handle(), name, EntryKind::kRegularFile));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) ThrowSystemError("cannot examine " + path);
  // In a work folder nobody else can reach the file, whatever permissions the tool gave it.
  const mode_t closed = place == OwnFilePlace::kWorkFolder ? 0 : S_IWGRP | S_IWOTH;
  if (const std::optional<std::string> reason =
          WhyNotOwn(status, EntryKind::kRegularFile, closed)) {
    throw UnsafeEntry(path, *reason);
  }
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return HeldFile(file.release());
}

void WriteFileAtomically(const HeldFolder& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes, FileMode mode) {
  std::array<std::uint8_t, 6> random{};
  FillRandom(random);
  std::string temporary = "." + name + ".";
  for (const std::uint8_t byte : random) temporary += "abcdefghijklmnopqrstuvwxyz012345"[byte % 32];
  const std::string path = folder.path() + temporary;
  Descriptor file(::openat(folder.handle(), temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) ThrowSystemError("cannot create a file in " + folder.path());
  try {
    if (::fchmod(file.get(), mode == FileMode::kPrivateExecutable ? 0700 : 0600) != 0) {
      ThrowSystemError("cannot set the permissions of " + path);
    }
    if (const int error = WriteAll(file.get(), bytes); error != 0) {
      throw std::system_error(error, std::generic_category(), "cannot write " + path);
    }
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0)
      ThrowSystemError("cannot write " + path);
    if (::renameat(folder.handle(), temporary.c_str(), folder.handle(), name.c_str()) != 0) {
      ThrowSystemError("cannot create " + folder.path() + name);
    }
  } catch (...) {
    ::unlinkat(folder.handle(), temporary.c_str(), 0);
    throw;
  }
}

void RemoveFile(const HeldFolder& folder, const std::string& name) {
  if (::unlinkat(folder.handle(), name.c_str(), 0) != 0 && errno != ENOENT) {
    ThrowSystemError("cannot remove " + folder.path() + name);
  }
}

std::optional<HeldFile> ExecutableInMemory(std::span<const std::uint8_t> bytes) {
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int memory = ::memfd_create("ffmpeg", kFlags | MFD_EXEC);
  if (memory < 0 && errno == EINVAL) memory = ::memfd_create("ffmpeg", kFlags);  // before 6.3
  if (memory < 0) return std::nullopt;
  Descriptor file(memory);
  if (WriteAll(file.get(), bytes) != 0) return std::nullopt;
  // Sealed: nobody, not even a child started from it, can change what runs.
  if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
      0) {
    return std::nullopt;
  }
  return HeldFile(file.release());
}

}  // namespace kelvane::platform
