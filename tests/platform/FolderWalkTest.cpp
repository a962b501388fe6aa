/*
 * Runs WalkFiles over small trees made in a scratch folder and checks which files and which errors
 * it reports. WalkAll gathers what both callbacks receive into one WalkResult, so a test builds a
 * tree, walks it once and compares whole lists. File paths are expected relative to the walked
 * folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/FolderWalk.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane::platform {
namespace {

struct WalkResult {
  std::vector<std::string> files;
  std::vector<std::string> errors;
};

WalkResult WalkAll(const std::string& folder) {
  WalkResult result;
  WalkFiles(
      folder, [&](const std::string& file) { result.files.push_back(file); },
      [&](const std::string& path, const std::string& reason) {
        result.errors.push_back(path + ": " + reason);
      });
  // A folder gives its entries in no fixed order; sorted, they can be compared with a fixed list.
  std::sort(result.files.begin(), result.files.end());
  return result;
}

TEST(WalkFiles, ListsFilesInAllFoldersHiddenOnesIncluded) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder / "a/b/c");
  std::filesystem::create_directories(folder / ".hidden");
  for (const char* name : {"top", "a/b/c/deep", ".hidden/.file", "a/x"}) {
    test::WriteTextFile(folder / name, "");
  }
  const WalkResult result = WalkAll(folder.path());
  EXPECT_EQ(result.files, (std::vector<std::string>{".hidden/.file", "a/b/c/deep", "a/x", "top"}));
  EXPECT_TRUE(result.errors.empty());
}

TEST(WalkFiles, CountsLinksToFilesButDoesNotFollowLinksToFolders) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder / "music");
  test::WriteTextFile(folder / "music/song", "");
  std::filesystem::create_symlink(folder / "music/song", folder / "music/link-to-song");
  // This link leads back to the folder being walked: if it were followed, music/song would turn up
  // again under music/loop.
  std::filesystem::create_directory_symlink(folder.path(), folder / "music/loop");
  std::filesystem::create_symlink(folder / "nowhere", folder / "music/dangling");
  std::filesystem::create_directory(folder / "music/fifo-folder");
  ASSERT_EQ(::mkfifo((folder / "music/fifo").c_str(), 0600), 0);
  const WalkResult result = WalkAll(folder.path());
  // The dangling link, the fifo and the empty folder are left out without counting as errors.
  EXPECT_EQ(result.files, (std::vector<std::string>{"music/link-to-song", "music/song"}));
  EXPECT_TRUE(result.errors.empty());
}

TEST(WalkFiles, NamesAFolderItCannotReadAndGoesOn) {
  test::ScratchFolder folder;
  const WalkResult result = WalkAll(folder / "missing");
  EXPECT_TRUE(result.files.empty());
  ASSERT_EQ(result.errors.size(), 1U);
  // Only the end of the message is fixed, since the scratch folder's own path comes before it.
  EXPECT_NE(result.errors[0].find("missing: No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::platform
