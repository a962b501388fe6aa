#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Errors.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/OwnEntry.h"

namespace kelvane::platform {
namespace {

// The path as the system is to open it: without separators at its end, which would have it
// follow a link there; "." for the current folder.
std::string OpenedPath(const std::string& path) {
  std::string opened = path;
  while (opened.size() > 1 && opened.back() == '/') opened.pop_back();
  return opened.empty() ? "." : opened;
}

// The path as messages show what is in the folder: "" for the current folder, else ending in a
// separator.
std::string ShownFolder(const std::string& path) {
  if (path.empty() || path.ends_with('/')) return path;
  return path + "/";
}

HeldFolder OpenHeld(const std::string& path) {
  const int folder = ::open(OpenedPath(path).c_str(), kFolderFlags | O_NOFOLLOW);
  if (folder < 0) {
    const int error = errno;
    struct stat status {};
    // O_NOFOLLOW reports a link as ELOOP, O_DIRECTORY a link to a folder as ENOTDIR.
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(OpenedPath(path).c_str(), &status) == 0 &&
        S_ISLNK(status.st_mode)) {
      throw std::runtime_error("cannot use the folder " + path + ": it is a symbolic link");
    }
    ThrowSystemError(error, "cannot open the folder " + path);
  }
  return HeldFolder(ShownFolder(path), folder);
}

// The fields of each line of a colon-separated account file (/etc/passwd, /etc/group).
std::vector<std::vector<std::string>> AccountEntries(const char* path) {
  std::vector<std::vector<std::string>> entries;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ':');) fields.push_back(field);
    entries.push_back(std::move(fields));
  }
  return entries;
}

// Whether the group is the user's private group: named after the user, nobody else in it, and no
// other account's own group. Read from the files themselves (a static program cannot load the
// system's other account sources); a user or group found only elsewhere has no private group.
bool IsPrivateGroup(gid_t group) {
  const std::string uid = std::to_string(::geteuid());
  const std::string gid = std::to_string(group);
  std::string userName;
  for (const std::vector<std::string>& account : AccountEntries("/etc/passwd")) {
    if (account.size() < 4) continue;
    if (account[2] == uid) {
      if (account[3] != gid) return false;
      userName = account[0];
    } else if (account[3] == gid) {
      return false;
    }
  }
  if (userName.empty()) return false;
  for (const std::vector<std::string>& entry : AccountEntries("/etc/group")) {
    if (entry.size() < 3 || entry[2] != gid) continue;
    if (entry[0] != userName) return false;
    std::istringstream members(entry.size() > 3 ? entry[3] : std::string());
    for (std::string member; std::getline(members, member, ',');) {
      if (member != userName) return false;
    }
    return true;
  }
  return false;
}

// The regular file `name` in the folder, open for reading (for the caller to close); a link is
// not followed and a pipe never waited for. -1 for anything else, `missing` true when nothing is
// there.
int OpenRegularFile(const HeldFolder& folder, const std::string& name, bool& missing) {
  Descriptor file(
      ::openat(folder.handle(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  missing = file.get() < 0 && errno == ENOENT;
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return file.release();
}

// Up to `limit` bytes from the start of the open file; nothing when it cannot be read.
std::optional<std::string> ReadStart(int file, std::size_t limit) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    const ssize_t count = ::pread(file, buffer, std::min(sizeof buffer, limit - bytes.size()),
                                  static_cast<off_t>(bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

}  // namespace

HeldFolder OpenOutputFolder(const std::string& path) { return OpenHeld(path); }

HeldFolder MakeOutputFolder(const std::string& path, bool& made) {
  made = ::mkdir(OpenedPath(path).c_str(), 0777) == 0;
  if (!made && errno != EEXIST) ThrowSystemError("cannot make the folder " + path);
  HeldFolder folder = OpenHeld(path);
  // What was opened may not be what was made, if another user swapped it in between.
  struct stat status {};
  if (made &&
      (::fstat(folder.handle(), &status) != 0 || WhyNotOwn(status, EntryKind::kFolder, 0))) {
    throw std::runtime_error("cannot use the folder " + path + ": it is owned by another user");
  }
  return folder;
}

std::optional<std::string> SharedFolderReason(const HeldFolder& folder) {
  struct stat status {};
  if (::fstat(folder.handle(), &status) != 0) ThrowSystemError("cannot examine " + folder.path());
  // The user's private group may write to it: nobody else is in that group.
  const bool privateGroup = (status.st_mode & S_IWGRP) != 0 && IsPrivateGroup(status.st_gid);
  return WhyNotOwn(status, EntryKind::kFolder, privateGroup ? S_IWOTH : S_IWGRP | S_IWOTH, true);
}

std::vector<std::string> FolderEntryNames(const HeldFolder& folder) {
  std::vector<std::string> names;
  if (const int error = ReadEntryNames(folder.handle(), names); error != 0) {
    ThrowSystemError(error, "cannot read the folder " + folder.path());
  }
  return names;
}

NewFile WriteNewFile(const HeldFolder& folder, const std::string& name,
                     std::span<const std::uint8_t> bytes) {
  const std::string path = folder.path() + name;
  // O_EXCL never opens what is there, a link included.
  const int descriptor = ::openat(folder.handle(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EEXIST) return NewFile::kNameTaken;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return NewFile::kFolderNotWritable;
    ThrowSystemError("cannot create " + path);
  }
  Descriptor file(descriptor);
  try {
    if (const int error = WriteAll(file.get(), bytes); error != 0) {
      ThrowSystemError(error, "cannot write " + path);
    }
    if (::close(file.release()) != 0) ThrowSystemError("cannot write " + path);
  } catch (...) {
    ::unlinkat(folder.handle(), name.c_str(), 0);
    throw;
  }
  return NewFile::kWritten;
}

void MoveReplacing(const HeldFolder& folder, const std::string& from, const std::string& to) {
  if (::renameat(folder.handle(), from.c_str(), folder.handle(), to.c_str()) != 0) {
    ThrowSystemError("cannot write " + folder.path() + to);
  }
}

std::optional<std::string> ReadFileStart(const HeldFolder& folder, const std::string& name,
                                         std::size_t limit, bool& missing) {
  const Descriptor file(OpenRegularFile(folder, name, missing));
  if (file.get() < 0) return std::nullopt;
  return ReadStart(file.get(), limit);
}

}  // namespace kelvane::platform
