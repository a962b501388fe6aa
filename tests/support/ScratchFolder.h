#pragma once

#include <string>
#include <vector>

namespace kelvane::test {

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path, ending in a separator.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void WriteTextFile(const std::string& path, const std::string& content, bool executable = false);
std::string ReadTextFile(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

}  // namespace kelvane::test
