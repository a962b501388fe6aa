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

// Puts a new program file (mode 0700) with the content at the path: written beside it under
// another name, closed, and renamed into place, as the program places its tool. A program still
// running from the file that was there keeps that one, which cannot be opened for writing then;
// and the new one is never started while it is open for writing, which fails ("Text file busy").
void PlaceExecutable(const std::string& path, const std::string& content);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

}  // namespace kelvane::test
