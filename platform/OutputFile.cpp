/*
 * Replaces files by way of a temporary name and a rename, and recognizes existing files by their
 * first bytes. Both work relative to a held folder, while the path helpers only split text and
 * never touch the disk.
 */
#include "platform/OutputFile.h"

#include <algorithm>
#include <system_error>

#include "platform/HeldFile.h"
#include "platform/Random.h"

namespace kelvane::platform {
namespace {

std::size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
  // The colon counts so that "C:name" splits into "C:" and "name".
  return path.find_last_of("\\/:");
#else
  return path.find_last_of('/');
#endif
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  // The separator stays on the folder, so "/b" gives "/" and not "", which would mean the current
  // folder.
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string NameInPath(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

ExistingFile ExistingFileAt(const HeldFolder& folder, const std::string& name,
                            std::span<const std::uint8_t> start) {
  bool missing = false;
  const std::optional<std::string> read = ReadFileStart(folder, name, start.size(), missing);
  if (!read) return missing ? ExistingFile::kNone : ExistingFile::kOther;
  // The size is compared first because std::equal would read past the end of a shorter file. An
  // empty start matches any regular file that can be read.
  return AsBytes(*read).size() == start.size() &&
                 std::equal(start.begin(), start.end(), AsBytes(*read).begin())
             ? ExistingFile::kBeginsSo
             : ExistingFile::kOther;
}

std::optional<std::string> ReadFileStart(const HeldFolder& folder, const std::string& name,
                                         std::size_t limit) {
  bool missing = false;
  return ReadFileStart(folder, name, limit, missing);
}

void ReplaceFile(const HeldFolder& folder, const std::string& name,
                 std::span<const std::uint8_t> bytes) {
  // Short, so that it fits wherever the name itself fits.
  const std::string temporary = ".kelvane-" + RandomHexDigits(8);
  const NewFile written = WriteNewFile(folder, temporary, bytes);
  if (written != NewFile::kWritten) {
    // The error names the file the caller asked for, not the temporary one.
    throw std::system_error(
        std::make_error_code(written == NewFile::kNameTaken ? std::errc::file_exists
                                                            : std::errc::permission_denied),
        "cannot write " + folder.path() + name);
  }
  // Only the rename needs this cleanup, since WriteNewFile removes a file it could not finish.
  try {
    MoveReplacing(folder, temporary, name);
  } catch (...) {
    try {
      RemoveFile(folder, temporary);
    } catch (const std::exception&) {
      // The failure to report is the one that stopped the writing.
    }
    // The inner handler has ended, so this rethrows the rename's error.
    throw;
  }
}

}  // namespace kelvane::platform
