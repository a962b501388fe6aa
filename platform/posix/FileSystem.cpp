#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kelvane::platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  // Closes now and reports whether the close (which may flush) succeeded.
  bool Close() {
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    return result == 0;
  }

 private:
  int descriptor_;
};

void WriteAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write " + path);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string TemporaryFolder() {
  std::string folder = "/tmp";
  const char* fromEnvironment = std::getenv("TMPDIR");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0' && IsFolder(fromEnvironment)) {
    folder = fromEnvironment;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool EntryExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool CreatePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

void RemoveTree(const std::string& path) noexcept {
  std::error_code ignored;
  // remove_all removes symbolic links themselves, never what they point to.
  std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno("cannot remove " + path);
}

std::optional<std::string> UnsafeOwnEntry(const std::string& path, EntryKind kind) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) ThrowErrno("cannot examine " + path);
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
  if (kind == EntryKind::kFolder && !S_ISDIR(status.st_mode)) return "it is not a folder";
  if (kind == EntryKind::kFile && !S_ISREG(status.st_mode)) return "it is not a regular file";
  if (status.st_uid != ::geteuid()) return "it is owned by another user";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users can write to it";
  return std::nullopt;
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileMode mode) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) ThrowErrno("cannot create a file in " + folder);
  try {
    if (::fchmod(file.get(), mode == FileMode::kPrivateExecutable ? 0700 : 0600) != 0) {
      ThrowErrno("cannot set the permissions of " + temporary);
    }
    WriteAll(file.get(), bytes, temporary);
    if (::fsync(file.get()) != 0 || !file.Close()) ThrowErrno("cannot write " + temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) ThrowErrno("cannot create " + path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

InputFile::InputFile(const std::string& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (descriptor_ < 0) ThrowErrno("cannot open " + path);
}

InputFile::~InputFile() { ::close(descriptor_); }

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) ThrowErrno("cannot read");
  }
}

void InputFile::Seek(std::int64_t offset) {
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno("cannot seek");
}

}  // namespace kelvane::platform
