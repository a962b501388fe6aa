/*
 * Creates work folders in a scratch folder, then opens files in them, removes them and sweeps up
 * abandoned ones, comparing what is left on disk. The folders are made through the held folder
 * `temporary`, while the tests prepare and inspect the same place by path through `scratch`. A
 * HeldFolder goes on meaning the folder it was opened on, and holding one also marks the folder as
 * in use. Cases with another user's files run only as root, since they need chown.
 */
#include "platform/WorkFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/HeldFile.h"
#include "tests/support/PrivateFolder.h"

namespace kelvane::platform {
namespace {

using test::PrivateFolderTest;

// FFmpeg's files in a work folder have whatever mode the umask gave them (0664 under umask 002);
// what matters there is that they are the user's own regular files.
TEST_F(PrivateFolderTest, InAWorkFolderTheFilesPermissionsDoNotMatter) {
  std::optional<HeldFolder> work = CreateWorkFolder(temporary, "work");
  ASSERT_TRUE(work.has_value());
  test::WriteTextFile(scratch / "work/picture", "content");
  ::chmod((scratch / "work/picture").c_str(), 0666);
  EXPECT_EQ(OpenOwnFile(*work, "picture", OwnFilePlace::kWorkFolder)->ReadAll(), "content");
  // Without kWorkFolder the same file is refused, because mode 0666 lets others write to it.
  EXPECT_EQ(test::RefusalOf([&] { OpenOwnFile(*work, "picture"); }),
            test::Refusal(scratch / "work/picture", "other users can write to it"));
  // The link leads to a file that was accepted above, so the refusal can only come from the link
  // itself.
  std::filesystem::create_symlink(scratch / "work/picture", scratch / "work/link");
  EXPECT_EQ(test::RefusalOf([&] { OpenOwnFile(*work, "link", OwnFilePlace::kWorkFolder); }),
            test::Refusal(scratch / "work/link", "it is a symbolic link"));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((scratch / "work/picture").c_str(), test::kNobody, test::kNobody), 0);
    EXPECT_EQ(test::RefusalOf([&] { OpenOwnFile(*work, "picture", OwnFilePlace::kWorkFolder); }),
              test::Refusal(scratch / "work/picture", "it is owned by another user"));
  }
}

TEST_F(PrivateFolderTest, AWorkFolderIsNewAndRemovedWithoutFollowingLinks) {
  std::optional<HeldFolder> work = CreateWorkFolder(temporary, "work");
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(test::ModeOf(scratch / "work"), 0700U);
  // A name already taken gives no folder, not the existing one.
  EXPECT_FALSE(CreateWorkFolder(temporary, "work").has_value());
  std::filesystem::create_directory(scratch / "target");
  test::WriteTextFile(scratch / "target/kept", "");
  std::filesystem::create_directory(scratch / "work/inner");
  test::WriteTextFile(scratch / "work/inner/picture", "");
  // The removal has to delete this link as an entry: going through it would empty `target`, which
  // lies outside the work folder.
  std::filesystem::create_directory_symlink(scratch / "target", scratch / "work/link");
  RemoveWorkFolder(temporary, std::move(*work), "work");
  EXPECT_FALSE(std::filesystem::exists(scratch / "work"));
  EXPECT_TRUE(std::filesystem::exists(scratch / "target/kept"));
}

// Another process swaps a link in place of a running check's folder: the removal empties the
// folder it holds and leaves the link and what it points to alone.
TEST_F(PrivateFolderTest, ALinkSwappedInPlaceOfAWorkFolderIsNotFollowed) {
  std::optional<HeldFolder> work = CreateWorkFolder(temporary, "work");
  ASSERT_TRUE(work.has_value());
  test::WriteTextFile(scratch / "work/1.bmp", "");
  std::filesystem::create_directory(scratch / "victim");
  test::WriteTextFile(scratch / "victim/precious", "");
  // The held folder keeps its identity through the rename, so from here on `work` means what is
  // now at `moved`, while the path `work` leads to the victim.
  std::filesystem::rename(scratch / "work", scratch / "moved");
  std::filesystem::create_directory_symlink(scratch / "victim", scratch / "work");
  RemoveWorkFolder(temporary, std::move(*work), "work");
  EXPECT_TRUE(std::filesystem::exists(scratch / "victim/precious"));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch / "work"));
  EXPECT_TRUE(test::FolderEntries(scratch / "moved").empty());
}

TEST_F(PrivateFolderTest, RemovesOnlyAbandonedWorkFolders) {
  const auto age = [this](const std::string& name) {
    // The first entry leaves the access time alone, the second sets the modification time two
    // minutes back. AT_SYMLINK_NOFOLLOW ages a link itself, not its target. A failed ASSERT here
    // leaves only the lambda, not the test.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (scratch / name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  };
  { const std::optional<HeldFolder> abandoned = CreateWorkFolder(temporary, "w-abandoned"); }
  test::WriteTextFile(scratch / "w-abandoned/1.bmp", "");
  // Ageing comes after the file is written, as a new entry renews the folder's modification time.
  age("w-abandoned");
  // Held until the test ends, so it must survive although it is as old as the abandoned one.
  const std::optional<HeldFolder> live = CreateWorkFolder(temporary, "w-live");
  age("w-live");
  { const std::optional<HeldFolder> fresh = CreateWorkFolder(temporary, "w-fresh"); }
  std::filesystem::create_directory(scratch / "target");
  std::filesystem::create_directory_symlink(scratch / "target", scratch / "w-link");
  age("w-link");
  std::filesystem::create_directory(scratch / "other");
  age("other");
  // In the order FolderEntries is expected to list them. `other` and `target` lack the prefix,
  // `w-fresh` is too recent, `w-link` is a link and `w-live` is still held; only `w-abandoned`
  // goes.
  std::vector<std::string> kept{"other", "target", "w-fresh", "w-link", "w-live"};
  if (::geteuid() == 0) {
    // Another user's folder under a work folder's name is never the program's to remove.
    std::filesystem::create_directory(scratch / "w-theirs");
    test::WriteTextFile(scratch / "w-theirs/1.bmp", "");
    ASSERT_EQ(::chown((scratch / "w-theirs").c_str(), test::kNobody, test::kNobody), 0);
    age("w-theirs");
    kept.push_back("w-theirs");
  }
  RemoveAbandonedWorkFolders(temporary,
                             [](const std::string& name) { return name.starts_with("w-"); });
  EXPECT_EQ(test::FolderEntries(scratch.path()), kept);
}

}  // namespace
}  // namespace kelvane::platform
