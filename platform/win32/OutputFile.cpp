/*
 * Opens or makes the folder for the output and writes, lists, replaces and reads files in it.
 * Callers first get a held folder, whose handle keeps its path valid, and pass it to the other
 * functions, which join that path and a name. New files are created without overwriting; replacing
 * an existing one is a separate move. Expected outcomes, such as a name in use, are returned,
 * while other write failures throw.
 */
#include "platform/OutputFile.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/Errors.h"
#include "platform/win32/FolderSearch.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

// The path as messages show what is in the folder: "" for the current folder, else ending in a
// separator.
std::string ShownFolder(const std::string& path) {
  // "out" becomes "out\", but "C:" stays, because a backslash would turn the drive's current
  // folder into its root.
  if (path.empty() || path.back() == '\\' || path.back() == '/' || path.back() == ':') return path;
  return path + "\\";
}

// Held without FILE_SHARE_DELETE: nobody can rename or remove the folder while it is held, so its
// path keeps naming it; a link (a reparse point) is opened itself and refused.
HeldFolder OpenHeld(const std::string& path) {
  // An empty path cannot be opened, so "." stands in for it; the held path stays empty and names
  // are shown bare.
  const std::wstring name = Widen(path.empty() ? std::string(".") : path);
  // Backup semantics are required to open a folder at all. They do not keep ordinary files out,
  // hence the directory check further down.
  const HANDLE handle = ::CreateFileW(
      name.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowSystemError("cannot open the folder " + path);
  HeldFolder folder(ShownFolder(path), handle);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) {
    ThrowSystemError("cannot examine " + path);
  }
  // Tested before the directory bit, as a link to a folder carries both.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw std::runtime_error("cannot use the folder " + path + ": it is a symbolic link");
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // The calls so far succeeded, so there is no last error to report and the code is given
    // explicitly.
    ThrowSystemError(ERROR_DIRECTORY, "cannot open the folder " + path);
  }
  return folder;
}

}  // namespace

HeldFolder OpenOutputFolder(const std::string& path) { return OpenHeld(path); }

HeldFolder MakeOutputFolder(const std::string& path, bool& made) {
  // True only if this call created the folder; one that already existed leaves it false and is
  // opened all the same.
  made = ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
  if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    ThrowSystemError("cannot make the folder " + path);
  }
  return OpenHeld(path);
}

std::optional<std::string> SharedFolderReason(const HeldFolder&) { return std::nullopt; }

std::vector<std::string> FolderEntryNames(const HeldFolder& folder) {
  std::vector<std::string> names;
  // An empty path lists the current folder, matching what was opened.
  const unsigned long error = SearchFolder(Widen(folder.path()), [&](const WIN32_FIND_DATAW& item) {
    names.push_back(Narrow(item.cFileName));
  });
  if (error != 0)
    ThrowSystemError(static_cast<int>(error), "cannot read the folder " + folder.path());
  return names;
}

NewFile WriteNewFile(const HeldFolder& folder, const std::string& name,
                     std::span<const std::uint8_t> bytes) {
  const std::string path = folder.path() + name;
  const std::wstring wide = Widen(path);
  // CREATE_NEW checks for the name and creates the file in one step, so two runs cannot both get
  // the same name.
  OwnedHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Kept in a variable, since building the message or cleaning up could change the last error.
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFile::kNameTaken;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      return NewFile::kFolderNotWritable;
    }
    ThrowSystemError(static_cast<int>(error), "cannot create " + path);
  }
  if (const DWORD error = WriteAll(file.get(), bytes); error != 0) {
    // Closed first: the file was opened without sharing, so it cannot be deleted while this handle
    // is open.
    file = {};
    ::DeleteFileW(wide.c_str());
    ThrowSystemError(static_cast<int>(error), "cannot write " + path);
  }
  // Closed by hand because a destructor could not report a failure. Releasing the handle first
  // keeps it from being closed twice.
  if (!::CloseHandle(file.release())) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(wide.c_str());
    ThrowSystemError(static_cast<int>(error), "cannot write " + path);
  }
  return NewFile::kWritten;
}

// Both names lie in the same folder; an existing target is replaced.
void MoveReplacing(const HeldFolder& folder, const std::string& from, const std::string& to) {
  if (!::MoveFileExW(Widen(folder.path() + from).c_str(), Widen(folder.path() + to).c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
    ThrowSystemError("cannot write " + folder.path() + to);
  }
}

// A link (a reparse point) is opened itself and refused.
std::optional<std::string> ReadFileStart(const HeldFolder& folder, const std::string& name,
                                         std::size_t limit, bool& missing) {
  const OwnedHandle file(::CreateFileW(
      Widen(folder.path() + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // Separates a file that does not exist from one that cannot be opened; both return nothing.
  missing = file.get() == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND;
  if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  std::optional<std::string> bytes;
  if (::GetFileInformationByHandle(file.get(), &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          0) {
    // From here an empty file gives an empty string, not nothing.
    bytes.emplace();
    char buffer[65536];
    while (bytes && bytes->size() < limit) {
      DWORD count = 0;
      // With a limit of 100000, the first read asks for 65536 bytes and, if filled, the second for
      // 34464.
      const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, limit - bytes->size()));
      if (!::ReadFile(file.get(), buffer, wanted, &count, nullptr)) {
        // A failed read discards what was gathered, so a partial start is not mistaken for the
        // whole.
        bytes.reset();
      } else if (count == 0) {
        break;
      } else {
        bytes->append(buffer, count);
      }
    }
  }
  return bytes;
}

}  // namespace kelvane::platform
