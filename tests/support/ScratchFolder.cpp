/*
 * Gives tests a folder of their own and small helpers to write, read, place and list files in it.
 * ScratchFolder creates the folder on construction and deletes it on destruction, so paths built
 * with its operator/ are good only during its lifetime.
 */
#include "tests/support/ScratchFolder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kelvane::test {

ScratchFolder::ScratchFolder() {
  std::random_device random;
  std::filesystem::path folder;
  do {
    // create_directory returns false for a name already taken, so the loop draws another number
    // and never shares an existing folder.
    folder = std::filesystem::temp_directory_path() / ("kelvane-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(folder));
#ifndef _WIN32
  ::chmod(folder.string().c_str(), 0755);  // other users of the tests may need to enter it
#endif
  path_ = folder.string() + static_cast<char>(std::filesystem::path::preferred_separator);
}

ScratchFolder::~ScratchFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteTextFile(const std::string& path, const std::string& content, bool executable) {
  // The temporary stream closes at the end of this statement, before the mode is set.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  std::filesystem::permissions(
      path, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened reads as empty text, without an exception.
  content << file.rdbuf();
  return content.str();
}

void PlaceExecutable(const std::string& path, const std::string& content) {
  const std::string written = path + ".new";
  {
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    file << content;
  }
  std::filesystem::permissions(written, std::filesystem::perms(0700));
  std::filesystem::rename(written, path);
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvane::test
