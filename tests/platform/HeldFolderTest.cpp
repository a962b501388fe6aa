/*
 * Checks which folders OpenPrivateFolder accepts and that the HeldFolder it returns stays bound to
 * the folder itself, not to its name. The tests arrange entries by path under scratch and open
 * them by name through temporary, which stands for the same place. A refusal carries the path and
 * one reason.
 */
#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/HeldFile.h"
#include "tests/support/PrivateFolder.h"

namespace kelvane::platform {
namespace {

using test::PrivateFolderTest;

TEST_F(PrivateFolderTest, CreatesAFolderForTheUserAloneOrChecksTheOneThere) {
  const HeldFolder created = OpenPrivateFolder(temporary, "own");
  EXPECT_EQ(created.path(), scratch / "own/");
  EXPECT_EQ(test::ModeOf(scratch / "own"), 0700U);
  // The second call finds the folder the first one made and accepts it.
  EXPECT_EQ(OpenPrivateFolder(temporary, "own").path(), scratch / "own/");

  std::filesystem::create_directory(scratch / "open");
  ::chmod((scratch / "open").c_str(), 0777);
  // The link leads to a folder that was accepted above, so being a link is the only ground for
  // refusing it.
  std::filesystem::create_directory_symlink(scratch / "own", scratch / "link");
  test::WriteTextFile(scratch / "file", "");
  EXPECT_EQ(test::RefusalOf([&] { OpenPrivateFolder(temporary, "open"); }),
            test::Refusal(scratch / "open", "other users can write to it"));
  EXPECT_EQ(test::RefusalOf([&] { OpenPrivateFolder(temporary, "link"); }),
            test::Refusal(scratch / "link", "it is a symbolic link"));
  EXPECT_EQ(test::RefusalOf([&] { OpenPrivateFolder(temporary, "file"); }),
            test::Refusal(scratch / "file", "it is not a folder"));
  // Only root can give a folder to another user, so other users' runs leave this case out.
  if (::geteuid() == 0) {
    std::filesystem::create_directory(scratch / "theirs");
    ASSERT_EQ(::chown((scratch / "theirs").c_str(), test::kNobody, test::kNobody), 0);
    EXPECT_EQ(test::RefusalOf([&] { OpenPrivateFolder(temporary, "theirs"); }),
              test::Refusal(scratch / "theirs", "it is owned by another user"));
  }
}

// The folder is held: renaming it away and putting another in its place changes nothing.
TEST_F(PrivateFolderTest, AHeldFolderIsTheOneCheckedWhateverTakesItsName) {
  const HeldFolder held = OpenPrivateFolder(temporary, "tool");
  std::filesystem::rename(scratch / "tool", scratch / "moved");
  std::filesystem::create_directory(scratch / "tool");
  // Empty content will do: the test asks only in which folder the file appears.
  WriteFileAtomically(held, "file", std::span<const std::uint8_t>(), FileMode::kPrivate);
  EXPECT_TRUE(std::filesystem::exists(scratch / "moved/file"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "tool/file"));
  EXPECT_TRUE(OpenOwnFile(held, "file").has_value());
}

}  // namespace
}  // namespace kelvane::platform
