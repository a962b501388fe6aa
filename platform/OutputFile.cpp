#include "platform/OutputFile.h"

#include <system_error>

#include "platform/Random.h"

namespace kelvane::platform {
namespace {

std::size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
  return path.find_last_of("\\/:");
#else
  return path.find_last_of('/');
#endif
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string NameInPath(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string temporary = path + ".new-" + RandomHexDigits(8);
  const NewFile written = WriteNewFile(temporary, bytes);
  if (written != NewFile::kWritten) {
    throw std::system_error(
        std::make_error_code(written == NewFile::kNameTaken ? std::errc::file_exists
                                                            : std::errc::permission_denied),
        "cannot write " + path);
  }
  try {
    MoveReplacing(temporary, path);
  } catch (...) {
    RemoveFileAtPath(temporary);
    throw;
  }
}

}  // namespace kelvane::platform
