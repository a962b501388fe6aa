#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/HeldFolder.h"
#include "platform/TemporaryFolder.h"
#include "tests/support/ScratchFolder.h"

// What the tests of the program's own folders and files share (POSIX only).
namespace kelvane::test {

// The account of another user, whom the tests (run as root) make the owner of planted entries.
inline constexpr uid_t kNobody = 65534;

inline mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

inline std::string RefusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::UnsafeEntry& refusal) {
    return refusal.what();
  }
  return "no refusal";
}

inline std::string Refusal(const std::string& path, const std::string& reason) {
  return "refusing to use " + path + ": " + reason + "; set TMPDIR to a private folder";
}

// A private scratch folder as the temporary folder, held.
class PrivateFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ::chmod(scratch.path().c_str(), 0700);
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  ScratchFolder scratch;
  platform::HeldFolder temporary = [this] {
    ::chmod(scratch.path().c_str(), 0700);
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    return platform::OpenTemporaryFolder();
  }();
};

}  // namespace kelvane::test
