#include "platform/FileSystem.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Widen(path).c_str()); }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool Close() {
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  return Narrow(std::wstring_view(buffer, length));
}

bool IsFile(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EntryExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool CreatePrivateFolder(const std::string& path) {
  return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

void RemoveTree(const std::string& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(Widen(path)), ignored);
}

void RemoveFile(const std::string& path) {
  if (!::DeleteFileW(Widen(path).c_str())) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot remove " + path);
  }
}

// The temporary folder on Windows is the user's own (under the user's profile), so the checks
// against entries planted by other users, needed in a shared /tmp, are left out here.
std::optional<std::string> UnsafeOwnEntry(const std::string&, EntryKind) { return std::nullopt; }

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, FileMode) {
  const std::wstring target = Widen(path);
  const std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
  wchar_t temporary[MAX_PATH + 1];
  if (::GetTempFileNameW(folder.c_str(), L"kel", 0, temporary) == 0) {
    ThrowLastError("cannot create a file in " + Narrow(folder));
  }
  try {
    Handle file(::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) ThrowLastError("cannot write " + Narrow(temporary));
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
        ThrowLastError("cannot write " + Narrow(temporary));
      }
      bytes = bytes.subspan(written);
    }
    if (!::FlushFileBuffers(file.get()) || !file.Close())
      ThrowLastError("cannot write " + Narrow(temporary));
    if (!::MoveFileExW(temporary, target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowLastError("cannot create " + path);
    }
  } catch (...) {
    ::DeleteFileW(temporary);
    throw;
  }
}

// Other readers are allowed, writers are not: while the tool still writes the picture, opening
// it fails.
InputFile::InputFile(const std::string& path)
    : handle_(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (handle_ == INVALID_HANDLE_VALUE) ThrowLastError("cannot open " + path);
}

InputFile::~InputFile() { ::CloseHandle(handle_); }

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
  DWORD count = 0;
  if (!::ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
    ThrowLastError("cannot read");
  }
  return count;
}

void InputFile::Seek(std::int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (offset < 0 || !::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN))
    ThrowLastError("cannot seek");
}

}  // namespace kelvane::platform
