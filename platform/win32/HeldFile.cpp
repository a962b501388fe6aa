/*
 * Reads, opens, replaces and removes files in a held folder, addressing them by the folder's path
 * plus the name. Opening checks the attributes first and then shares the file for reading only.
 * Replacing writes a temporary file beside the target and moves it over the target once it is
 * complete, so a failed write leaves the old content in place.
 */
#include "platform/HeldFile.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "platform/Errors.h"
#include "platform/win32/OwnEntry.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {
std::string HeldFile::ReadAll() const {
  // Read straight into a string of the file's size (and one byte more, where the end shows), as
  // on POSIX: a picture of a few megabytes grown a chunk at a time went through every doubling.
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_.get(), &size)) ThrowSystemError("cannot read");
  LARGE_INTEGER start{};
  // Earlier reads may have moved the handle's position, so reading starts over from the beginning.
  if (!::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN))
    ThrowSystemError("cannot read");
  // For 10 bytes the buffer has 11: the first read usually fills 10, the next finds nothing for
  // the last byte, and the string is cut back to 10.
  std::string content(static_cast<std::size_t>(std::max<LONGLONG>(size.QuadPart, 0)) + 1, '\0');
  for (std::size_t filled = 0;;) {
    // A file that grew since: room for as much again.
    if (filled == content.size()) content.resize(2 * content.size());
    // ReadFile takes a 32-bit length, so larger files need several rounds.
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(content.size() - filled, std::numeric_limits<DWORD>::max()));
    DWORD count = 0;
    if (!::ReadFile(handle_.get(), content.data() + filled, want, &count, nullptr))
      ThrowSystemError("cannot read");
    if (count == 0) {
      content.resize(filled);
      return content;
    }
    filled += count;
  }
}

std::optional<HeldFile> OpenOwnFile(const HeldFolder& folder, const std::string& name,
                                    OwnFilePlace) {
  const std::string path = folder.path() + name;
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  // Attributes that cannot be read give nothing; an entry that is there but fails the check throws
  // instead.
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (const std::optional<std::string> reason = WhyNotOwn(attributes, EntryKind::kRegularFile)) {
    throw UnsafeEntry(path, *reason);
  }
  // Others may read and start it, nobody may change or replace it while it is held.
  const HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowSystemError("cannot open " + path);
  return HeldFile(handle);
}

void WriteFileAtomically(const HeldFolder& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes, FileMode) {
  const std::wstring target = Widen(folder.path() + name);
  const std::wstring where = Widen(folder.path());
  wchar_t temporary[MAX_PATH + 1];
  // With 0 as the number, the system picks an unused name and creates the file, reserving the
  // name. Being in the target's folder lets the later move be a rename.
  if (::GetTempFileNameW(where.c_str(), L"kel", 0, temporary) == 0) {
    ThrowSystemError("cannot create a file in " + folder.path());
  }
  try {
    const HANDLE file = ::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) ThrowSystemError("cannot write " + Narrow(temporary));
    bool written = true;
    while (written && !bytes.empty()) {
      DWORD count = 0;
      // At most 1 MiB at a time: 2500000 bytes go out as 1048576, 1048576 and 402848.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      written = ::WriteFile(file, bytes.data(), chunk, &count, nullptr) != 0;
      bytes = bytes.subspan(count);
    }
    // Flushed before the move, so that the target's name does not come to stand for content not
    // yet on disk.
    written = written && ::FlushFileBuffers(file) != 0;
    // The close comes first in the condition so that it happens after a failed write too; an open
    // handle without sharing would block both the move and the deletion.
    if (!::CloseHandle(file) || !written) ThrowSystemError("cannot write " + Narrow(temporary));
    if (!::MoveFileExW(temporary, target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowSystemError("cannot create " + folder.path() + name);
    }
  } catch (...) {
    ::DeleteFileW(temporary);
    // Passed on once the temporary file has been deleted.
    throw;
  }
}

void RemoveFile(const HeldFolder& folder, const std::string& name) {
  if (!::DeleteFileW(Widen(folder.path() + name).c_str())) {
    const DWORD error = ::GetLastError();
    // A file that is already gone counts as removed.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot remove " + folder.path() + name);
  }
}

// Gives nothing whatever the bytes are, so callers need another way to start the program.
std::optional<HeldFile> ExecutableInMemory(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace kelvane::platform
