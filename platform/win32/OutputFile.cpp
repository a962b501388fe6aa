#include "platform/OutputFile.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

[[noreturn]] void ThrowError(DWORD error, const std::string& what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

void WriteAll(HANDLE file, std::span<const std::uint8_t> bytes, const std::string& path) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      ThrowError(::GetLastError(), "cannot write " + path);
    }
    bytes = bytes.subspan(written);
  }
}

}  // namespace

NewFile WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::wstring name = Widen(path);
  HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFile::kNameTaken;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      return NewFile::kFolderNotWritable;
    }
    ThrowError(error, "cannot create " + path);
  }
  try {
    WriteAll(file, bytes, path);
  } catch (...) {
    ::CloseHandle(file);
    ::DeleteFileW(name.c_str());
    throw;
  }
  if (!::CloseHandle(file)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(name.c_str());
    ThrowError(error, "cannot write " + path);
  }
  return NewFile::kWritten;
}

void MoveReplacing(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ThrowError(::GetLastError(), "cannot write " + to);
  }
}

void RemoveFileAtPath(const std::string& path) noexcept { ::DeleteFileW(Widen(path).c_str()); }

bool CreateFolder(const std::string& path) {
  const std::wstring name = Widen(path);
  if (::CreateDirectoryW(name.c_str(), nullptr)) return true;
  const DWORD error = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  ThrowError(error, "cannot make the folder " + path);
}

std::optional<std::string> SharedFolderReason(const std::string&) { return std::nullopt; }

}  // namespace kelvane::platform
