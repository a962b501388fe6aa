#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// Standard output that cannot take the report, for a single file and for a batch: a full device
// makes the run fail with one line saying so; a reader that has gone ends both alike, as
// SIGPIPE would (128 + 13).
struct OutputCase {
  std::string name;
  std::string redirection;  // of the shell that runs the program
  int status;
};

class LostReportTest : public testing::TestWithParam<OutputCase> {};

TEST_P(LostReportTest, IsNeverASuccess) {
  test::Kelvane kelvane;
  const std::string file = test::Fixture("genuine-128.mp3");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{file}, std::vector<std::string>{file, file}}) {
    std::string command = "'" + std::string(KELVANE_EXECUTABLE) + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    const test::RunResult result = test::Run(
        {"/bin/bash", "-c", command + " " + GetParam().redirection + "; exit ${PIPESTATUS[0]}"},
        {.environment = kelvane.Environment()});
    EXPECT_EQ(result.status, GetParam().status) << args.size() << " files";
    if (GetParam().status == 2) {
      EXPECT_NE(result.error.find("kelvane: the output could not be written (No space left on "
                                  "device); it is incomplete\n"),
                std::string::npos)
          << result.error;
    }
    EXPECT_TRUE(kelvane.Leftovers().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostReportTest,
                         testing::Values(OutputCase{"FullDevice", "> /dev/full", 2},
                                         OutputCase{"ClosedPipe", "| (exec 0<&-; sleep 1)", 141}),
                         [](const testing::TestParamInfo<OutputCase>& output) {
                           return output.param.name;
                         });

// A folder that cannot be read inside the walk is named and skipped; the files beside it are
// checked, and the run is no success. Run as another user, since root reads every folder.
TEST(SkippedFolder, MakesTheRunFail) {
  const test::OtherUser nobody(KELVANE_EXECUTABLE);
  if (!nobody.obstacle().empty()) GTEST_SKIP() << nobody.obstacle();
  test::ScratchFolder folder;
  test::ScratchFolder temporary;
  std::filesystem::create_directory(folder / "closed");
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / "open.mp3");
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / "closed/hidden.mp3");
  ::chmod((folder / "closed").c_str(), 0700);
  ASSERT_EQ(::chown(temporary.path().c_str(), 65534, 65534), 0);
  ::chmod(temporary.path().c_str(), 0700);
  const test::RunResult result =
      nobody.Run({folder.path()}, {.environment = {"TMPDIR=" + temporary.path()}});
  EXPECT_NE(result.output.find("\"" + folder / "open.mp3" + "\",128,16760,128,True\n"),
            std::string::npos)
      << result.output << result.error;
  EXPECT_NE(result.error.find("kelvane: cannot read " + folder / "closed" +
                              ": Permission denied; skipped\n"),
            std::string::npos)
      << result.error;
  EXPECT_NE(result.error.find("ResultCode: 1074790400 (0x40100000)\n"), std::string::npos);
  EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace kelvane
