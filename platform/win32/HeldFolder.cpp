#include "platform/HeldFolder.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

constexpr std::chrono::seconds kAbandonedAfter{60};

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// Folders are held with the right to delete them and without letting anyone else do so (or
// rename them) while they are held; a cleaner that cannot open one this way leaves it alone.
HANDLE OpenFolderHandle(const std::string& path, DWORD share) {
  return ::CreateFileW(Widen(path).c_str(), FILE_LIST_DIRECTORY | DELETE | SYNCHRONIZE, share,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::optional<std::string> UnsafeAttributes(DWORD attributes, bool folder) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a symbolic link";
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && !isFolder) return "it is not a folder";
  if (!folder && isFolder) return "it is not a regular file";
  return std::nullopt;
}

// Lets the held folder go and removes it with everything in it; a link inside, or one put in
// its place meanwhile, is removed itself, never followed.
void RemoveHeldFolder(HeldFolder folder) noexcept {
  const std::wstring path = Widen(folder.path());
  { const HeldFolder released = std::move(folder); }
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

std::string HeldFolder::PathThroughHandle(const std::string& name, int) const {
  return path_ + name;
}

std::string HeldFolder::PathThroughHandle(const std::string& name) const { return path_ + name; }

// The temporary folder on Windows is the user's own, under the user's profile.
HeldFolder OpenTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  const std::string path = Narrow(std::wstring_view(buffer, length));
  const HANDLE handle = ::CreateFileW(buffer, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw UnsafeEntry(path, "no folder is there");
  return HeldFolder(path, handle);
}

HeldFolder OpenPrivateFolder(const HeldFolder& parent, const std::string& name) {
  const std::string path = parent.path() + name;
  if (!::CreateDirectoryW(Widen(path).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    ThrowLastError("cannot create the folder " + path);
  }
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowLastError("cannot examine " + path);
  if (const std::optional<std::string> reason = UnsafeAttributes(attributes, true)) {
    throw UnsafeEntry(path, *reason);
  }
  const HANDLE handle = OpenFolderHandle(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("cannot open the folder " + path);
  return HeldFolder(path + "\\", handle);
}

std::optional<HeldFolder> CreateWorkFolder(const HeldFolder& parent, const std::string& name) {
  const std::string path = parent.path() + name;
  if (!::CreateDirectoryW(Widen(path).c_str(), nullptr)) return std::nullopt;
  const HANDLE handle = OpenFolderHandle(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) {
    ::RemoveDirectoryW(Widen(path).c_str());
    return std::nullopt;
  }
  return HeldFolder(path + "\\", handle);
}

void RemoveWorkFolder(const HeldFolder&, HeldFolder folder, const std::string&) noexcept {
  RemoveHeldFolder(std::move(folder));
}

void RemoveAbandonedWorkFolders(const HeldFolder& parent,
                                const std::function<bool(const std::string&)>& isWorkFolder) {
  std::error_code ignored;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(Widen(parent.path()), ignored)) {
    const std::string name = Narrow(entry.path().filename().wstring());
    if (!isWorkFolder(name) || !entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
    if (now - entry.last_write_time(ignored) < kAbandonedAfter) continue;
    const HANDLE handle = OpenFolderHandle(parent.path() + name,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) continue;  // held by a run still going
    RemoveHeldFolder(HeldFolder(parent.path() + name + "\\", handle));
  }
}

HeldFile::~HeldFile() {
  if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
}

HeldFile::HeldFile(HeldFile&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

std::string HeldFile::ReadAll() const {
  std::string content;
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) ThrowLastError("cannot read");
  char chunk[65536];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(handle_, chunk, sizeof chunk, &count, nullptr)) ThrowLastError("cannot read");
    if (count == 0) return content;
    content.append(chunk, count);
  }
}

std::optional<HeldFile> OpenOwnFile(const HeldFolder& folder, const std::string& name,
                                    OwnFilePlace) {
  const std::string path = folder.path() + name;
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (const std::optional<std::string> reason = UnsafeAttributes(attributes, false)) {
    throw UnsafeEntry(path, *reason);
  }
  // Others may read and start it, nobody may change or replace it while it is held.
  const HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError("cannot open " + path);
  return HeldFile(handle);
}

void WriteFileAtomically(const HeldFolder& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes, FileMode) {
  const std::wstring target = Widen(folder.path() + name);
  const std::wstring where = Widen(folder.path());
  wchar_t temporary[MAX_PATH + 1];
  if (::GetTempFileNameW(where.c_str(), L"kel", 0, temporary) == 0) {
    ThrowLastError("cannot create a file in " + folder.path());
  }
  try {
    const HANDLE file = ::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) ThrowLastError("cannot write " + Narrow(temporary));
    bool written = true;
    while (written && !bytes.empty()) {
      DWORD count = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      written = ::WriteFile(file, bytes.data(), chunk, &count, nullptr) != 0;
      bytes = bytes.subspan(count);
    }
    written = written && ::FlushFileBuffers(file) != 0;
    if (!::CloseHandle(file) || !written) ThrowLastError("cannot write " + Narrow(temporary));
    if (!::MoveFileExW(temporary, target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowLastError("cannot create " + folder.path() + name);
    }
  } catch (...) {
    ::DeleteFileW(temporary);
    throw;
  }
}

void RemoveFile(const HeldFolder& folder, const std::string& name) {
  if (!::DeleteFileW(Widen(folder.path() + name).c_str())) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot remove " + folder.path() + name);
  }
}

bool AllowsExecution(const HeldFolder&) { return true; }

std::optional<HeldFile> ExecutableInMemory(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace kelvane::platform
