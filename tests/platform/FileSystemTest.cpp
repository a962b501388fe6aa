/*
 * Checks on real files in a scratch folder that IsFile judges what a path leads to, and that
 * InputFile reads on from its position, seeks, and throws for a missing file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane::platform {
namespace {

TEST(IsFile, IsTrueOnlyForRegularFilesAfterLinks) {
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "file", "");
  std::filesystem::create_symlink(folder / "file", folder / "link");
  // The name ends like a song's, so only the file's type can rule it out.
  ASSERT_EQ(::mkfifo((folder / "fifo.mp3").c_str(), 0600), 0);
  EXPECT_TRUE(IsFile(folder / "file"));
  EXPECT_TRUE(IsFile(folder / "link"));
  EXPECT_FALSE(IsFile(folder / "fifo.mp3"));
  EXPECT_FALSE(IsFile(folder.path()));
  EXPECT_FALSE(IsFile(folder / "missing"));
  EXPECT_FALSE(IsFile("/dev/null"));
}

TEST(InputFile, ReadsAndSeeks) {
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "data", "abcdef");
  InputFile file(folder / "data");
  std::uint8_t buffer[4];
  EXPECT_EQ(file.Read(buffer), 4U);
  // The offset counts from the start: taken from the current position, 4, it would land at 8, past
  // the six bytes.
  file.Seek(4);
  EXPECT_EQ(file.Read(buffer), 2U);
  EXPECT_EQ(buffer[0], 'e');
  EXPECT_EQ(file.Read(buffer), 0U);
  EXPECT_THROW(InputFile(folder / "missing"), std::system_error);
}

}  // namespace
}  // namespace kelvane::platform
