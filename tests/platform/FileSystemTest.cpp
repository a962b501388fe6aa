#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/FileSystem.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane::platform {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

class TemporaryFolderTest : public testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::optional<std::string> saved_ =
      std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
};

TEST_F(TemporaryFolderTest, IsTmpdirWithOneSeparatorWhenItNamesAFolder) {
  test::ScratchFolder folder;
  ::setenv("TMPDIR", (folder.path() + "/").c_str(), 1);
  EXPECT_EQ(TemporaryFolder(), folder.path());
  ::setenv("TMPDIR", folder.path().substr(0, folder.path().size() - 1).c_str(), 1);
  EXPECT_EQ(TemporaryFolder(), folder.path());
}

TEST_F(TemporaryFolderTest, IsTmpOtherwise) {
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
  ::setenv("TMPDIR", "/no/such/folder", 1);
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(TemporaryFolder(), "/tmp/");
}

TEST(IsFile, IsTrueOnlyForRegularFilesAfterLinks) {
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "file", "");
  std::filesystem::create_symlink(folder / "file", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "fifo.mp3").c_str(), 0600), 0);
  EXPECT_TRUE(IsFile(folder / "file"));
  EXPECT_TRUE(IsFile(folder / "link"));
  EXPECT_FALSE(IsFile(folder / "fifo.mp3"));
  EXPECT_FALSE(IsFile(folder.path()));
  EXPECT_FALSE(IsFile(folder / "missing"));
  EXPECT_FALSE(IsFile("/dev/null"));
}

TEST(CreatePrivateFolder, MakesAnOwnerOnlyFolderAndNeverReusesOne) {
  test::ScratchFolder folder;
  EXPECT_TRUE(CreatePrivateFolder(folder / "work"));
  EXPECT_EQ(ModeOf(folder / "work"), 0700U);
  EXPECT_FALSE(CreatePrivateFolder(folder / "work"));
  std::filesystem::create_symlink(folder / "elsewhere", folder / "link");
  EXPECT_FALSE(CreatePrivateFolder(folder / "link"));
}

TEST(RemoveTree, RemovesEverythingButWhatLinksPointTo) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder / "keep");
  test::WriteTextFile(folder / "keep/precious", "data");
  std::filesystem::create_directories(folder / "work/inner");
  test::WriteTextFile(folder / "work/inner/1.bmp", "");
  std::filesystem::create_directory_symlink(folder / "keep", folder / "work/link");
  RemoveTree(folder / "work/");
  EXPECT_FALSE(EntryExists(folder / "work"));
  EXPECT_EQ(test::ReadTextFile(folder / "keep/precious"), "data");
  RemoveTree(folder / "missing");  // ignored
}

TEST(UnsafeOwnEntry, AcceptsOnlyPrivateEntriesOfTheUser) {
  test::ScratchFolder folder;
  ASSERT_TRUE(CreatePrivateFolder(folder / "mine"));
  test::WriteTextFile(folder / "file", "");
  ::chmod((folder / "file").c_str(), 0600);
  EXPECT_EQ(UnsafeOwnEntry(folder / "mine", EntryKind::kFolder), std::nullopt);
  EXPECT_EQ(UnsafeOwnEntry(folder / "file", EntryKind::kFile), std::nullopt);
  EXPECT_EQ(UnsafeOwnEntry(folder / "file", EntryKind::kFolder), "it is not a folder");
  EXPECT_EQ(UnsafeOwnEntry(folder / "mine", EntryKind::kFile), "it is not a regular file");

  ::chmod((folder / "file").c_str(), 0620);
  EXPECT_EQ(UnsafeOwnEntry(folder / "file", EntryKind::kFile), "other users can write to it");
  ::chmod((folder / "mine").c_str(), 0702);
  EXPECT_EQ(UnsafeOwnEntry(folder / "mine", EntryKind::kFolder), "other users can write to it");

  std::filesystem::create_symlink(folder / "mine", folder / "link");
  EXPECT_EQ(UnsafeOwnEntry(folder / "link", EntryKind::kFolder), "it is a symbolic link");
  EXPECT_THROW(UnsafeOwnEntry(folder / "missing", EntryKind::kFile), std::system_error);
}

TEST(UnsafeOwnEntry, RefusesAnEntryOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "file", "");
  ::chmod((folder / "file").c_str(), 0600);
  ASSERT_EQ(::chown((folder / "file").c_str(), 65534, 65534), 0);
  EXPECT_EQ(UnsafeOwnEntry(folder / "file", EntryKind::kFile), "it is owned by another user");
}

TEST(WriteFileAtomically, WritesTheWholeFileWithItsModeAndLeavesNoTemporary) {
  test::ScratchFolder folder;
  const std::vector<std::uint8_t> bytes{0, 1, 2, 255};
  WriteFileAtomically(folder / "tool", bytes, FileMode::kPrivateExecutable);
  EXPECT_EQ(test::ReadTextFile(folder / "tool"), std::string("\0\1\2\xFF", 4));
  EXPECT_EQ(ModeOf(folder / "tool"), 0700U);
  WriteFileAtomically(folder / "tool", {}, FileMode::kPrivate);  // replaces
  EXPECT_EQ(test::ReadTextFile(folder / "tool"), "");
  EXPECT_EQ(ModeOf(folder / "tool"), 0600U);
  EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"tool"});
  EXPECT_THROW(WriteFileAtomically(folder / "missing/tool", bytes, FileMode::kPrivate),
               std::system_error);
}

TEST(InputFile, ReadsAndSeeks) {
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "data", "abcdef");
  InputFile file(folder / "data");
  std::uint8_t buffer[4];
  EXPECT_EQ(file.Read(buffer), 4U);
  file.Seek(4);
  EXPECT_EQ(file.Read(buffer), 2U);
  EXPECT_EQ(buffer[0], 'e');
  EXPECT_EQ(file.Read(buffer), 0U);
  EXPECT_EQ(ReadWholeFile(folder / "data"), "abcdef");
  EXPECT_THROW(InputFile(folder / "missing"), std::system_error);
}

}  // namespace
}  // namespace kelvane::platform
