/*
 * Checks which names count as MP3 files and which paths CollectMp3Files returns for a folder. The
 * fixture builds a small tree, hidden folder included, and Collect runs the search on it and sorts
 * the answer. The tests then differ only in how the folder is typed: without a final separator,
 * with one, or relative to the current folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frontend/Mp3Collection.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

TEST(HasMp3Extension, IgnoresTheCaseOfTheExtensionOnly) {
  // A bare ".mp3" counts, although std::filesystem::path::extension() gives an empty extension for
  // that name.
  for (const char* name : {"a.mp3", "a.MP3", "a.Mp3", ".mp3", "x/y.mP3"}) {
    EXPECT_TRUE(HasMp3Extension(name)) << name;
  }
  for (const char* name : {"a.mp4", "a.mp3.txt", "mp3", "a_mp3", "", "a.mp3 "}) {
    EXPECT_FALSE(HasMp3Extension(name)) << name;
  }
}

class CollectMp3FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "sub/.hidden");
    for (const char* name :
         {"a.mp3", "B.MP3", "notes.txt", "sub/c.mp3", "sub/.hidden/.d.Mp3", "sub/.hidden/e.wav"}) {
      test::WriteTextFile(folder / name, "x");
    }
  }

  std::vector<std::string> Collect(const std::string& argument) {
    std::size_t skipped = 0;
    std::vector<std::string> files = CollectMp3Files(argument, skipped);
    EXPECT_EQ(skipped, 0U);
    // Directory iteration has no specified order, so sorting is what makes the lists comparable.
    // Capitals sort before small letters: "B.MP3" precedes "a.mp3".
    std::sort(files.begin(), files.end());
    return files;
  }

  test::ScratchFolder folder;
};

TEST_F(CollectMp3FilesTest, FindsEveryMp3BelowTheFolderJoinedToTheArgumentAsTyped) {
  const std::string root = folder.path().substr(0, folder.path().size() - 1);  // no separator
  EXPECT_EQ(Collect(root),
            (std::vector<std::string>{root + "/B.MP3", root + "/a.mp3",
                                      root + "/sub/.hidden/.d.Mp3", root + "/sub/c.mp3"}));
}

TEST_F(CollectMp3FilesTest, InsertsNoSecondSeparator) {
  const std::vector<std::string> files = Collect(folder.path());
  ASSERT_EQ(files.size(), 4U);
  EXPECT_EQ(files[1], folder.path() + "a.mp3");
}

TEST_F(CollectMp3FilesTest, KeepsARelativeArgumentRelative) {
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::vector<std::string> files = Collect("sub");
  // The current folder belongs to the whole process, so it is put back before anything is
  // compared.
  std::filesystem::current_path(here);
  EXPECT_EQ(files, (std::vector<std::string>{"sub/.hidden/.d.Mp3", "sub/c.mp3"}));
}

}  // namespace
}  // namespace kelvane
