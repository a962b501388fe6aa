/*
 * Exercises files inside a held private folder: opening, reading whole, writing atomically and
 * removing them, and also starting a program from a copy in memory. The tests open the folder
 * through the fixture's temporary, then prepare and inspect the same place by path through
 * scratch. A missing file is an empty optional, while a file that must not be used is a refusal
 * with its path and reason.
 */
#include "platform/HeldFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Subprocess.h"
#include "tests/support/PrivateFolder.h"
#include "tests/support/StandIn.h"

namespace kelvane::platform {
namespace {

using test::PrivateFolderTest;

TEST_F(PrivateFolderTest, OpensOnlyTheUsersOwnRegularFiles) {
  const HeldFolder folder = OpenPrivateFolder(temporary, "tool");
  EXPECT_FALSE(OpenOwnFile(folder, "missing").has_value());
  test::WriteTextFile(scratch / "tool/mine", "content");
  ::chmod((scratch / "tool/mine").c_str(), 0600);
  EXPECT_EQ(OpenOwnFile(folder, "mine")->ReadAll(), "content");
  ::chmod((scratch / "tool/mine").c_str(), 0620);
  // 0620 adds nothing but write permission for the group, and that alone is enough for a refusal.
  EXPECT_EQ(test::RefusalOf([&] { OpenOwnFile(folder, "mine"); }),
            test::Refusal(scratch / "tool/mine", "other users can write to it"));
  std::filesystem::create_symlink(scratch / "elsewhere", scratch / "tool/link");
  // The link's target does not exist, so an open that followed it would find nothing; the refusal
  // shows that the link itself is judged.
  EXPECT_EQ(test::RefusalOf([&] { OpenOwnFile(folder, "link"); }),
            test::Refusal(scratch / "tool/link", "it is a symbolic link"));
  ASSERT_EQ(::mkfifo((scratch / "tool/fifo").c_str(), 0600), 0);  // opening it must not block
  EXPECT_EQ(test::RefusalOf([&] { OpenOwnFile(folder, "fifo"); }),
            test::Refusal(scratch / "tool/fifo", "it is not a regular file"));
}

// Every byte, whatever the size against the read's chunks, and a file whose size the system does
// not know beforehand (a file of /proc, of size 0 to stat).
TEST_F(PrivateFolderTest, ReadsAWholeFileOfAnySize) {
  const HeldFolder folder = OpenPrivateFolder(temporary, "tool");
  for (const std::size_t size : {0U, 1U, 65536U, 65537U, 300001U}) {
    std::string content(size, '\0');
    // The pattern repeats every 251 bytes, which does not divide 65536, so a block of that size
    // lost, doubled or swapped would change the content.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 % 251);
    test::WriteTextFile(scratch / "tool/file", content);
    EXPECT_EQ(OpenOwnFile(folder, "file")->ReadAll(), content) << size;
  }
  std::ifstream stream("/proc/self/cmdline", std::ios::binary);
  const std::string expected{std::istreambuf_iterator<char>(stream), {}};
  // Guards the comparison below: two empty strings would match and prove nothing.
  ASSERT_GT(expected.size(), 1U);
  EXPECT_EQ(HeldFile(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC)).ReadAll(), expected);
}

TEST_F(PrivateFolderTest, WritesAWholeFileWithItsModeAndLeavesNoTemporary) {
  const HeldFolder folder = OpenPrivateFolder(temporary, "tool");
  const std::vector<std::uint8_t> bytes(100000, 7);
  WriteFileAtomically(folder, "tool", bytes, FileMode::kPrivateExecutable);
  WriteFileAtomically(folder, "cache", bytes, FileMode::kPrivate);
  EXPECT_EQ(test::ModeOf(scratch / "tool/tool"), 0700U);
  EXPECT_EQ(test::ModeOf(scratch / "tool/cache"), 0600U);
  EXPECT_EQ(std::filesystem::file_size(scratch / "tool/tool"), bytes.size());
  // The exact list is what shows that no temporary file stays behind.
  EXPECT_EQ(test::FolderEntries(scratch / "tool"), (std::vector<std::string>{"cache", "tool"}));
  RemoveFile(folder, "cache");
  RemoveFile(folder, "cache");  // already gone: fine
  EXPECT_EQ(test::FolderEntries(scratch / "tool"), std::vector<std::string>{"tool"});
}

// A copy in memory starts like the file, for a folder mounted noexec.
TEST(ExecutableInMemory, StartsLikeAProgramFile) {
  const std::string script = test::StandInScript("echo started from memory");
  std::optional<HeldFile> program =
      ExecutableInMemory({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
  ASSERT_TRUE(program.has_value());
  // No program is at this path, so the start can succeed only through the descriptor passed as
  // program.
  Child child("/no/such/path", {}, Capture::kOutput, {.program = program->handle()});
  EXPECT_EQ(child.CapturedOutput().ReadAll(), "started from memory\n");
}

}  // namespace
}  // namespace kelvane::platform
