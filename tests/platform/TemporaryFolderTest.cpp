/*
 * Checks which folder OpenTemporaryFolder chooses, and when it refuses, by setting environment
 * variables and the modes and owners of scratch folders. A TMPDIR that is set but unfit is an
 * error that names the path and the reason. An unfit XDG_RUNTIME_DIR is passed over without one,
 * in favour of a private folder for the user in /tmp. Some cases need another owner and run only
 * as root.
 */
#include "platform/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PrivateFolder.h"

namespace kelvane::platform {
namespace {

// Sets the variables for the test and puts them back afterwards.
class TemporaryFolderTest : public testing::Test {
 protected:
  // Both variables start unset, whatever the environment of the run. The values are copied into
  // strings before unsetenv, since the pointer from getenv need not stay valid after it.
  void SetUp() override {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Only variables that were set before are put back, so one that was absent stays absent.
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  test::ScratchFolder folder;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(TemporaryFolderTest, IsTmpdirWithOneSeparator) {
  ::chmod(folder.path().c_str(), 0700);
  // The scratch path already ends in a separator, so these are one separator, three, and a last
  // part of "." after one.
  for (const std::string& value : {folder.path(), folder.path() + "//", folder / "."}) {
    ::setenv("TMPDIR", value.c_str(), 1);
    const std::string path = OpenTemporaryFolder().path();
    EXPECT_EQ(path.back(), '/') << value;
    EXPECT_NE(path.substr(0, path.size() - 1).back(), '/') << value;
  }
}

TEST_F(TemporaryFolderTest, RefusesATmpdirThatNamesNoFolder) {
  // Nothing is ever made at typo, while file is a plain file; both get the same reason.
  for (const std::string& value : {folder / "typo", folder / "file"}) {
    test::WriteTextFile(folder / "file", "");
    ::setenv("TMPDIR", value.c_str(), 1);
    EXPECT_EQ(test::RefusalOf([] { OpenTemporaryFolder(); }),
              test::Refusal(value, "no folder is there"));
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
      {01777, test::kNobody, "it is owned by another user"},
      {0700, test::kNobody, "it is owned by another user"},
  };
  for (const Case& c : cases) {
    // Without root these folders cannot be given away, so only the cases about modes run.
    if (c.owner != 0 && !root) continue;
    test::ScratchFolder temporary;
    ::chmod(temporary.path().c_str(), c.mode);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(temporary.path().c_str(), c.owner, c.owner), 0);
    }
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    EXPECT_EQ(test::RefusalOf([] { OpenTemporaryFolder(); }),
              test::Refusal(temporary.path(), c.reason))
        << std::oct << c.mode;
    ::unsetenv("TMPDIR");
  }
  // The user's own private folder is used as it is; in root's sticky one, as /tmp is, the user
  // gets a private folder of their own.
  ::chmod(folder.path().c_str(), root ? 01777 : 0700);
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  // Run as root, the scratch folder is root's and sticky, and so plays the part of /tmp. Any other
  // user cannot make such a folder, so the run then checks the private one, which is returned
  // unchanged.
  const std::string own = folder.path() + "kelvane-" + std::to_string(::geteuid()) + "/";
  EXPECT_EQ(OpenTemporaryFolder().path(), root ? own : folder.path());
  if (root) {
    EXPECT_EQ(test::ModeOf(own), 0700U);
  }
}

TEST_F(TemporaryFolderTest, DefaultsToThePrivateRuntimeFolder) {
  ::chmod(folder.path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  EXPECT_EQ(OpenTemporaryFolder().path(), folder.path());
}

// A runtime folder that anybody else may enter, list or read, or that another user owns, is not
// used.
TEST_F(TemporaryFolderTest, DefaultsToAPrivateFolderOfTheUserInTmp) {
  struct Case {
    mode_t mode;
    uid_t owner;  // 0: the test's user
  };
  // Each of the first five modes leaves the group or others at least one permission; 0710, for
  // example, lets the group enter but not list. The last mode is private, so only its owner rules
  // it out.
  const Case cases[] = {{0755, 0}, {0750, 0}, {0705, 0},
                        {0710, 0}, {0701, 0}, {0700, test::kNobody}};
  // This is in the real /tmp, not in a scratch folder, so it may be there from an earlier run or
  // from the case before; it must be accepted as well as made.
  const std::string expected = "/tmp/kelvane-" + std::to_string(::geteuid()) + "/";
  for (const Case& c : cases) {
    if (c.owner != 0 && ::geteuid() != 0) continue;
    test::ScratchFolder runtime;
    ::chmod(runtime.path().c_str(), c.mode);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(runtime.path().c_str(), c.owner, c.owner), 0);
    }
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(OpenTemporaryFolder().path(), expected) << std::oct << c.mode << " " << c.owner;
    EXPECT_EQ(test::ModeOf(expected), 0700U);
  }
}

}  // namespace
}  // namespace kelvane::platform
