#include "platform/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tests/support/ScratchFolder.h"
#include "tests/support/TestName.h"

namespace kelvane::platform {
namespace {

TEST(WriteNewFile, WritesOnlyWhereNothingIs) {
  const test::ScratchFolder folder;
  EXPECT_EQ(WriteNewFile(folder / "new.png", AsBytes("picture")), NewFile::kWritten);
  EXPECT_EQ(test::ReadTextFile(folder / "new.png"), "picture");
  EXPECT_EQ(WriteNewFile(folder / "new.png", AsBytes("other")), NewFile::kNameTaken);
  EXPECT_EQ(test::ReadTextFile(folder / "new.png"), "picture");
  // A link, even one to nothing, is something: never written through.
  std::filesystem::create_symlink(folder / "target", folder / "link.png");
  EXPECT_EQ(WriteNewFile(folder / "link.png", AsBytes("other")), NewFile::kNameTaken);
  EXPECT_FALSE(std::filesystem::exists(folder / "target"));
  EXPECT_THROW(WriteNewFile(folder / "missing/new.png", AsBytes("x")), std::system_error);
}

TEST(WriteNewFile, MakesFilesWithTheUsersPermissions) {
  const test::ScratchFolder folder;
  const mode_t old = ::umask(022);
  ASSERT_EQ(WriteNewFile(folder / "new.png", AsBytes("x")), NewFile::kWritten);
  ::umask(old);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "new.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644U);
}

TEST(ReplaceFile, ReplacesAFileOrALinkAndLeavesNothingElse) {
  const test::ScratchFolder folder;
  test::WriteTextFile(folder / "victim", "the user's own");
  std::filesystem::create_symlink(folder / "victim", folder / "link.png");
  test::WriteTextFile(folder / "old.png", "old");
  ReplaceFile(folder / "link.png", AsBytes("new picture"));
  ReplaceFile(folder / "old.png", AsBytes("newer"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.png"));
  EXPECT_EQ(test::ReadTextFile(folder / "link.png"), "new picture");
  EXPECT_EQ(test::ReadTextFile(folder / "old.png"), "newer");
  EXPECT_EQ(test::ReadTextFile(folder / "victim"), "the user's own");
  EXPECT_EQ(test::FolderEntries(folder.path()),
            (std::vector<std::string>{"link.png", "old.png", "victim"}));
  // Over a folder it fails, and leaves no new file behind.
  std::filesystem::create_directory(folder / "folder.png");
  EXPECT_THROW(ReplaceFile(folder / "folder.png", AsBytes("x")), std::system_error);
  EXPECT_EQ(test::FolderEntries(folder.path()).size(), 4U);
}

TEST(CreateFolder, MakesOneOrFindsTheFolderThere) {
  const test::ScratchFolder folder;
  EXPECT_TRUE(CreateFolder(folder / "report"));
  EXPECT_FALSE(CreateFolder(folder / "report"));
  test::WriteTextFile(folder / "file", "x");
  EXPECT_THROW(CreateFolder(folder / "file"), std::system_error);
  std::filesystem::create_directory_symlink(folder / "report", folder / "link");
  EXPECT_THROW(CreateFolder(folder / "link"), std::system_error);
  EXPECT_THROW(CreateFolder(folder / "missing/report"), std::system_error);
}

struct PathCase {
  std::string path;
  std::string folder;
  std::string name;
};

class PathPartsTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitAtTheLastSeparator) {
  EXPECT_EQ(FolderOfPath(GetParam().path), GetParam().folder);
  EXPECT_EQ(NameInPath(GetParam().path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathPartsTest,
                         testing::Values(PathCase{"song.mp3", "", "song.mp3"},
                                         PathCase{"music/song.mp3", "music/", "song.mp3"},
                                         PathCase{"/a/b/c.mp3", "/a/b/", "c.mp3"},
                                         PathCase{"/song.mp3", "/", "song.mp3"}),
                         [](const testing::TestParamInfo<PathCase>& c) {
                           return test::TestName(c.param.path);
                         });

}  // namespace
}  // namespace kelvane::platform
