#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Random.h"
#include "platform/posix/Descriptor.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // Linux 6.3: the memory file may be started even where that is limited
#endif

namespace kelvane::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::chrono::seconds kAbandonedAfter{60};

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Why an entry of the program's own is not to be trusted; nothing when it is.
std::optional<std::string> UnsafeOwn(const struct stat& status, bool folder) {
  if (folder && !S_ISDIR(status.st_mode)) return "it is not a folder";
  if (!folder && !S_ISREG(status.st_mode)) return "it is not a regular file";
  if (status.st_uid != ::geteuid()) return "it is owned by another user";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users can write to it";
  return std::nullopt;
}

// Why a temporary folder is not to be used; nothing when it may. Root's folders and the
// user's own are trusted, unless others may change them: a root-owned sticky folder (/tmp) lets
// nobody touch another's entries.
std::optional<std::string> UnsafeTemporary(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return "it is not a folder";
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return "it is owned by another user";
  const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && !(status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0)) {
    return "other users can write to it";
  }
  return std::nullopt;
}

// A reason for an entry that could not be opened without following a link.
std::string WhyNotOpened(int folder, const std::string& name, bool wantFolder) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
    if (const std::optional<std::string> reason = UnsafeOwn(status, wantFolder)) return *reason;
  }
  return std::generic_category().message(errno);
}

std::string WithSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.back() != '/') path += '/';
  return path;
}

// The names in a held folder; none when it cannot be read.
std::vector<std::string> EntryNames(int folder) {
  std::vector<std::string> names;
  ReadEntryNames(folder, names);
  return names;
}

void RemoveContents(int folder) noexcept {
  for (const std::string& name : EntryNames(folder)) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      const Descriptor inner(::openat(folder, name.c_str(), kFolderFlags | O_NOFOLLOW));
      if (inner.get() >= 0) RemoveContents(inner.get());
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

// The folder at the path when it can serve as the temporary folder; nothing, with the reason,
// when it cannot.
std::optional<HeldFolder> TryTemporary(const std::string& path, std::string& reason) {
  Descriptor folder(::open(path.c_str(), kFolderFlags));
  struct stat status {};
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0) {
    reason = errno == ENOENT || errno == ENOTDIR ? "no folder is there"
                                                 : std::generic_category().message(errno);
    return std::nullopt;
  }
  if (const std::optional<std::string> unsafe = UnsafeTemporary(status)) {
    reason = *unsafe;
    return std::nullopt;
  }
  return HeldFolder(WithSeparator(path), folder.release());
}

// The user's runtime folder, when it is set and the user's alone.
std::optional<HeldFolder> RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  Descriptor folder(::open(runtime, kFolderFlags));
  struct stat status {};
  if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return HeldFolder(WithSeparator(runtime), folder.release());
}

// Whether other users may create entries in a temporary folder that passed (root's sticky one).
bool SharedWithOthers(const HeldFolder& folder) {
  struct stat status {};
  return ::fstat(folder.handle(), &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The temporary folder at the path, checked; in one that other users share, a folder of the
// user's own inside it, created private and checked, so that nobody can take the user's place
// there or be kept out by the user's entries. With `alwaysOwn`, that folder in any case.
HeldFolder TemporaryAt(const std::string& path, bool alwaysOwn) {
  std::string reason;
  std::optional<HeldFolder> folder = TryTemporary(path, reason);
  if (!folder) throw UnsafeEntry(path, reason);
  if (!alwaysOwn && !SharedWithOthers(*folder)) return std::move(*folder);
  return OpenPrivateFolder(*folder, "kelvane-" + std::to_string(::geteuid()));
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (handle_ >= 0) ::close(handle_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

std::string HeldFolder::PathThroughHandle(const std::string& name, int descriptor) const {
  return HasProcSelfFd() ? ProcSelfFd(descriptor) + "/" + name : path_ + name;
}

std::string HeldFolder::PathThroughHandle(const std::string& name) const {
  return PathThroughHandle(name, handle_);
}

HeldFolder OpenTemporaryFolder() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return TemporaryAt(fromEnvironment, false);
  }
  // The runtime folder first, then one under /tmp; a folder where programs may be started is
  // preferred, since the tool is started from there.
  std::optional<HeldFolder> runtime = RuntimeFolder();
  if (runtime && AllowsExecution(*runtime)) return std::move(*runtime);
  try {
    HeldFolder inTmp = TemporaryAt("/tmp", true);
    if (!runtime || AllowsExecution(inTmp)) return inTmp;
  } catch (const std::exception&) {
    if (!runtime) throw;
  }
  return std::move(*runtime);
}

HeldFolder OpenPrivateFolder(const HeldFolder& parent, const std::string& name) {
  const std::string path = parent.path() + name;
  if (::mkdirat(parent.handle(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    ThrowErrno("cannot create the folder " + path);
  }
  Descriptor folder(::openat(parent.handle(), name.c_str(), kFolderFlags | O_NOFOLLOW));
  if (folder.get() < 0) throw UnsafeEntry(path, WhyNotOpened(parent.handle(), name, true));
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) ThrowErrno("cannot examine " + path);
  if (const std::optional<std::string> reason = UnsafeOwn(status, true)) {
    throw UnsafeEntry(path, *reason);
  }
  return HeldFolder(path + "/", folder.release());
}

std::optional<HeldFolder> CreateWorkFolder(const HeldFolder& parent, const std::string& name) {
  if (::mkdirat(parent.handle(), name.c_str(), 0700) != 0) return std::nullopt;
  Descriptor folder(::openat(parent.handle(), name.c_str(), kFolderFlags | O_NOFOLLOW));
  // The lock marks the folder as in use; it goes with the last descriptor, when the run ends.
  if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    ::unlinkat(parent.handle(), name.c_str(), AT_REMOVEDIR);
    return std::nullopt;
  }
  return HeldFolder(parent.path() + name + "/", folder.release());
}

void RemoveWorkFolder(const HeldFolder& parent, HeldFolder folder,
                      const std::string& name) noexcept {
  RemoveContents(folder.handle());
  struct stat held {};
  struct stat named {};
  if (::fstat(folder.handle(), &held) == 0 &&
      ::fstatat(parent.handle(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(held, named)) {
    ::unlinkat(parent.handle(), name.c_str(), AT_REMOVEDIR);
  }
}

void RemoveAbandonedWorkFolders(const HeldFolder& parent,
                                const std::function<bool(const std::string&)>& isWorkFolder) {
  const auto now = std::chrono::system_clock::now();
  for (const std::string& name : EntryNames(parent.handle())) {
    if (!isWorkFolder(name)) continue;
    struct stat status {};
    if (::fstatat(parent.handle(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
      continue;
    }
    // A folder only just made may not be locked yet by the run that made it.
    const auto made = std::chrono::system_clock::from_time_t(status.st_mtime);
    if (now - made < kAbandonedAfter) continue;
    Descriptor folder(::openat(parent.handle(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    RemoveWorkFolder(parent, HeldFolder(parent.path() + name + "/", folder.release()), name);
  }
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) ::close(handle_);
}

HeldFile::HeldFile(HeldFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

std::string HeldFile::ReadAll() const {
  std::string content;
  std::array<char, 65536> chunk{};
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(handle_, chunk.data(), chunk.size(), offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ThrowErrno("cannot read a file of the program's own");
    if (count == 0) return content;
    content.append(chunk.data(), static_cast<std::size_t>(count));
    offset += count;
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
    throw UnsafeEntry(path, WhyNotOpened(folder.handle(), name, false));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) ThrowErrno("cannot examine " + path);
  // In a work folder nobody else can reach the file, whatever permissions the tool gave it.
  if (place == OwnFilePlace::kWorkFolder) status.st_mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  if (const std::optional<std::string> reason = UnsafeOwn(status, false)) {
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
  if (file.get() < 0) ThrowErrno("cannot create a file in " + folder.path());
  try {
    if (::fchmod(file.get(), mode == FileMode::kPrivateExecutable ? 0700 : 0600) != 0) {
      ThrowErrno("cannot set the permissions of " + path);
    }
    if (const int error = WriteAll(file.get(), bytes); error != 0) {
      throw std::system_error(error, std::generic_category(), "cannot write " + path);
    }
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0)
      ThrowErrno("cannot write " + path);
    if (::renameat(folder.handle(), temporary.c_str(), folder.handle(), name.c_str()) != 0) {
      ThrowErrno("cannot create " + folder.path() + name);
    }
  } catch (...) {
    ::unlinkat(folder.handle(), temporary.c_str(), 0);
    throw;
  }
}

void RemoveFile(const HeldFolder& folder, const std::string& name) {
  if (::unlinkat(folder.handle(), name.c_str(), 0) != 0 && errno != ENOENT) {
    ThrowErrno("cannot remove " + folder.path() + name);
  }
}

bool AllowsExecution(const HeldFolder& folder) {
  struct statvfs system {};
  return ::fstatvfs(folder.handle(), &system) != 0 || (system.f_flag & ST_NOEXEC) == 0;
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
