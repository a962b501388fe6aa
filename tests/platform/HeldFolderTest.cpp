#include "platform/HeldFile.h"
#include "platform/HeldFolder.h"
#include "platform/TemporaryFolder.h"
#include "platform/WorkFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Subprocess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StandIn.h"

namespace kelvane::platform {
namespace {

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

std::string RefusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const UnsafeEntry& refusal) {
    return refusal.what();
  }
  return "no refusal";
}

std::string Refusal(const std::string& path, const std::string& reason) {
  return "refusing to use " + path + ": " + reason + "; set TMPDIR to a private folder";
}

// Sets the variables for the test and puts them back afterwards.
class TemporaryFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  test::ScratchFolder folder;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(TemporaryFolderTest, IsTmpdirWithOneSeparator) {
  ::chmod(folder.path().c_str(), 0700);
  for (const std::string& value : {folder.path(), folder.path() + "//", folder / "."}) {
    ::setenv("TMPDIR", value.c_str(), 1);
    const std::string path = OpenTemporaryFolder().path();
    EXPECT_EQ(path.back(), '/') << value;
    EXPECT_NE(path.substr(0, path.size() - 1).back(), '/') << value;
  }
}

TEST_F(TemporaryFolderTest, RefusesATmpdirThatNamesNoFolder) {
  for (const std::string& value : {folder / "typo", folder / "file"}) {
    test::WriteTextFile(folder / "file", "");
    ::setenv("TMPDIR", value.c_str(), 1);
    EXPECT_EQ(RefusalOf([] { OpenTemporaryFolder(); }), Refusal(value, "no folder is there"));
  }
}

TEST_F(TemporaryFolderTest, RefusesFoldersOthersMayChange) {
  const bool root = ::geteuid() == 0;
  struct Case {
    mode_t mode;
    uid_t owner;  // 0: the test's user
    std::string reason;
  };
  const Case cases[] = {
      {0770, 0, "other users can write to it"},
      {0777, 0, "other users can write to it"},
      // Sticky, but not root's: its owner may still move others' entries.
      {01777, kNobody, "it is owned by another user"},
      {0700, kNobody, "it is owned by another user"},
  };
  for (const Case& c : cases) {
    if (c.owner != 0 && !root) continue;
    test::ScratchFolder temporary;
    ::chmod(temporary.path().c_str(), c.mode);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(temporary.path().c_str(), c.owner, c.owner), 0);
    }
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    EXPECT_EQ(RefusalOf([] { OpenTemporaryFolder(); }), Refusal(temporary.path(), c.reason))
        << std::oct << c.mode;
    ::unsetenv("TMPDIR");
  }
  // The user's own private folder is used as it is; in root's sticky one, as /tmp is, the user
  // gets a private folder of their own.
  ::chmod(folder.path().c_str(), root ? 01777 : 0700);
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  const std::string own = folder.path() + "kelvane-" + std::to_string(::geteuid()) + "/";
  EXPECT_EQ(OpenTemporaryFolder().path(), root ? own : folder.path());
  if (root) {
    EXPECT_EQ(ModeOf(own), 0700U);
  }
}

TEST_F(TemporaryFolderTest, DefaultsToThePrivateRuntimeFolder) {
  ::chmod(folder.path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  EXPECT_EQ(OpenTemporaryFolder().path(), folder.path());
}

TEST_F(TemporaryFolderTest, DefaultsToAPrivateFolderOfTheUserInTmp) {
  ::chmod(folder.path().c_str(), 0755);  // a runtime folder others may read is not used
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  const std::string expected = "/tmp/kelvane-" + std::to_string(::geteuid()) + "/";
  EXPECT_EQ(OpenTemporaryFolder().path(), expected);
  EXPECT_EQ(ModeOf(expected), 0700U);
}

class PrivateFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ::chmod(scratch.path().c_str(), 0700);
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  test::ScratchFolder scratch;
  HeldFolder temporary = [this] {
    ::chmod(scratch.path().c_str(), 0700);
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    return OpenTemporaryFolder();
  }();
};

TEST_F(PrivateFolderTest, CreatesAFolderForTheUserAloneOrChecksTheOneThere) {
  const HeldFolder created = OpenPrivateFolder(temporary, "own");
  EXPECT_EQ(created.path(), scratch / "own/");
  EXPECT_EQ(ModeOf(scratch / "own"), 0700U);
  EXPECT_EQ(OpenPrivateFolder(temporary, "own").path(), scratch / "own/");

  std::filesystem::create_directory(scratch / "open");
  ::chmod((scratch / "open").c_str(), 0777);
  std::filesystem::create_directory_symlink(scratch / "own", scratch / "link");
  test::WriteTextFile(scratch / "file", "");
  EXPECT_EQ(RefusalOf([&] { OpenPrivateFolder(temporary, "open"); }),
            Refusal(scratch / "open", "other users can write to it"));
  EXPECT_EQ(RefusalOf([&] { OpenPrivateFolder(temporary, "link"); }),
            Refusal(scratch / "link", "it is a symbolic link"));
  EXPECT_EQ(RefusalOf([&] { OpenPrivateFolder(temporary, "file"); }),
            Refusal(scratch / "file", "it is not a folder"));
  if (::geteuid() == 0) {
    std::filesystem::create_directory(scratch / "theirs");
    ASSERT_EQ(::chown((scratch / "theirs").c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(RefusalOf([&] { OpenPrivateFolder(temporary, "theirs"); }),
              Refusal(scratch / "theirs", "it is owned by another user"));
  }
}

// The folder is held: renaming it away and putting another in its place changes nothing.
TEST_F(PrivateFolderTest, AHeldFolderIsTheOneCheckedWhateverTakesItsName) {
  const HeldFolder held = OpenPrivateFolder(temporary, "tool");
  std::filesystem::rename(scratch / "tool", scratch / "moved");
  std::filesystem::create_directory(scratch / "tool");
  WriteFileAtomically(held, "file", std::span<const std::uint8_t>(), FileMode::kPrivate);
  EXPECT_TRUE(std::filesystem::exists(scratch / "moved/file"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "tool/file"));
  EXPECT_TRUE(OpenOwnFile(held, "file").has_value());
}

TEST_F(PrivateFolderTest, OpensOnlyTheUsersOwnRegularFiles) {
  const HeldFolder folder = OpenPrivateFolder(temporary, "tool");
  EXPECT_FALSE(OpenOwnFile(folder, "missing").has_value());
  test::WriteTextFile(scratch / "tool/mine", "content");
  ::chmod((scratch / "tool/mine").c_str(), 0600);
  EXPECT_EQ(OpenOwnFile(folder, "mine")->ReadAll(), "content");
  ::chmod((scratch / "tool/mine").c_str(), 0620);
  EXPECT_EQ(RefusalOf([&] { OpenOwnFile(folder, "mine"); }),
            Refusal(scratch / "tool/mine", "other users can write to it"));
  std::filesystem::create_symlink(scratch / "elsewhere", scratch / "tool/link");
  EXPECT_EQ(RefusalOf([&] { OpenOwnFile(folder, "link"); }),
            Refusal(scratch / "tool/link", "it is a symbolic link"));
  ASSERT_EQ(::mkfifo((scratch / "tool/fifo").c_str(), 0600), 0);  // opening it must not block
  EXPECT_EQ(RefusalOf([&] { OpenOwnFile(folder, "fifo"); }),
            Refusal(scratch / "tool/fifo", "it is not a regular file"));
}

// FFmpeg's files in a work folder have whatever mode the umask gave them (0664 under umask 002);
// what matters there is that they are the user's own regular files.
TEST_F(PrivateFolderTest, InAWorkFolderTheFilesPermissionsDoNotMatter) {
  std::optional<HeldFolder> work = CreateWorkFolder(temporary, "work");
  ASSERT_TRUE(work.has_value());
  test::WriteTextFile(scratch / "work/picture", "content");
  ::chmod((scratch / "work/picture").c_str(), 0666);
  EXPECT_EQ(OpenOwnFile(*work, "picture", OwnFilePlace::kWorkFolder)->ReadAll(), "content");
  EXPECT_EQ(RefusalOf([&] { OpenOwnFile(*work, "picture"); }),
            Refusal(scratch / "work/picture", "other users can write to it"));
  std::filesystem::create_symlink(scratch / "work/picture", scratch / "work/link");
  EXPECT_EQ(RefusalOf([&] { OpenOwnFile(*work, "link", OwnFilePlace::kWorkFolder); }),
            Refusal(scratch / "work/link", "it is a symbolic link"));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((scratch / "work/picture").c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(RefusalOf([&] { OpenOwnFile(*work, "picture", OwnFilePlace::kWorkFolder); }),
              Refusal(scratch / "work/picture", "it is owned by another user"));
  }
}

TEST_F(PrivateFolderTest, WritesAWholeFileWithItsModeAndLeavesNoTemporary) {
  const HeldFolder folder = OpenPrivateFolder(temporary, "tool");
  const std::vector<std::uint8_t> bytes(100000, 7);
  WriteFileAtomically(folder, "tool", bytes, FileMode::kPrivateExecutable);
  WriteFileAtomically(folder, "cache", bytes, FileMode::kPrivate);
  EXPECT_EQ(ModeOf(scratch / "tool/tool"), 0700U);
  EXPECT_EQ(ModeOf(scratch / "tool/cache"), 0600U);
  EXPECT_EQ(std::filesystem::file_size(scratch / "tool/tool"), bytes.size());
  EXPECT_EQ(test::FolderEntries(scratch / "tool"), (std::vector<std::string>{"cache", "tool"}));
  RemoveFile(folder, "cache");
  RemoveFile(folder, "cache");  // already gone: fine
  EXPECT_EQ(test::FolderEntries(scratch / "tool"), std::vector<std::string>{"tool"});
}

TEST_F(PrivateFolderTest, AWorkFolderIsNewAndRemovedWithoutFollowingLinks) {
  std::optional<HeldFolder> work = CreateWorkFolder(temporary, "work");
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(ModeOf(scratch / "work"), 0700U);
  EXPECT_FALSE(CreateWorkFolder(temporary, "work").has_value());
  std::filesystem::create_directory(scratch / "target");
  test::WriteTextFile(scratch / "target/kept", "");
  std::filesystem::create_directory(scratch / "work/inner");
  test::WriteTextFile(scratch / "work/inner/picture", "");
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
  std::filesystem::rename(scratch / "work", scratch / "moved");
  std::filesystem::create_directory_symlink(scratch / "victim", scratch / "work");
  RemoveWorkFolder(temporary, std::move(*work), "work");
  EXPECT_TRUE(std::filesystem::exists(scratch / "victim/precious"));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch / "work"));
  EXPECT_TRUE(test::FolderEntries(scratch / "moved").empty());
}

TEST_F(PrivateFolderTest, RemovesOnlyAbandonedWorkFolders) {
  const auto age = [this](const std::string& name) {
    const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (scratch / name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  };
  { const std::optional<HeldFolder> abandoned = CreateWorkFolder(temporary, "w-abandoned"); }
  test::WriteTextFile(scratch / "w-abandoned/1.bmp", "");
  age("w-abandoned");
  const std::optional<HeldFolder> live = CreateWorkFolder(temporary, "w-live");
  age("w-live");
  { const std::optional<HeldFolder> fresh = CreateWorkFolder(temporary, "w-fresh"); }
  std::filesystem::create_directory(scratch / "target");
  std::filesystem::create_directory_symlink(scratch / "target", scratch / "w-link");
  age("w-link");
  std::filesystem::create_directory(scratch / "other");
  age("other");
  RemoveAbandonedWorkFolders(temporary,
                             [](const std::string& name) { return name.starts_with("w-"); });
  EXPECT_EQ(test::FolderEntries(scratch.path()),
            (std::vector<std::string>{"other", "target", "w-fresh", "w-link", "w-live"}));
}

// A copy in memory starts like the file, for a folder mounted noexec.
TEST(ExecutableInMemory, StartsLikeAProgramFile) {
  const std::string script = test::StandInScript("echo started from memory");
  std::optional<HeldFile> program =
      ExecutableInMemory({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
  ASSERT_TRUE(program.has_value());
  Child child("/no/such/path", {}, Capture::kOutput, {.program = program->handle()});
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "started from memory\n");
}

}  // namespace
}  // namespace kelvane::platform
