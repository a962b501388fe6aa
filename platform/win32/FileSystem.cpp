/*
 * Answers whether a path names a file or a folder, and reads a file through a handle that keeps
 * its own position. The path questions treat a failed lookup as "no", while opening, reading and
 * seeking throw.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include "platform/Errors.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Widen(path).c_str()); }

}  // namespace

bool IsFile(const std::string& path) {
  const DWORD attributes = Attributes(path);
  // The invalid value has every bit set, so it must be ruled out before single bits are tested.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Other readers are allowed, writers are not: while the tool still writes the picture, opening
// it fails.
InputFile::InputFile(const std::string& path)
    : handle_(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  // A missing file ends here too, as only existing ones are opened.
  if (handle_.get() == INVALID_HANDLE_VALUE) ThrowSystemError("cannot open " + path);
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer) {
  DWORD count = 0;
  if (!::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                  nullptr)) {
    ThrowSystemError("cannot read");
  }
  // May be less than the buffer holds; 0 for a nonempty buffer means the end of the file.
  return count;
}

// Counts from the start of the file and sets where the next Read begins.
void InputFile::Seek(std::int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (offset < 0 || !::SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN))
    ThrowSystemError("cannot seek");
}

}  // namespace kelvane::platform
