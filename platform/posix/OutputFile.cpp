#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/Descriptor.h"

namespace kelvane::platform {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

NewFile WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL never opens what is there, a link included.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EEXIST) return NewFile::kNameTaken;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return NewFile::kFolderNotWritable;
    ThrowErrno(errno, "cannot create " + path);
  }
  Descriptor file(descriptor);
  try {
    if (const int error = WriteAll(file.get(), bytes); error != 0) {
      ThrowErrno(error, "cannot write " + path);
    }
    if (::close(file.release()) != 0) ThrowErrno(errno, "cannot write " + path);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  return NewFile::kWritten;
}

void MoveReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno, "cannot write " + to);
}

void RemoveFileAtPath(const std::string& path) noexcept { ::unlink(path.c_str()); }

bool CreateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat status {};
  if (error == EEXIST && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return false;
  }
  ThrowErrno(error, "cannot make the folder " + path);
}

std::optional<std::string> SharedFolderReason(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) ThrowErrno(errno, "cannot examine " + path);
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return "it is owned by another user";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users can write to it";
  return std::nullopt;
}

}  // namespace kelvane::platform
