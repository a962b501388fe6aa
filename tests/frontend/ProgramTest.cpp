#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/Program.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestName.h"

namespace kelvane {
namespace {

const std::string kExamples = std::string(KELVANE_SOURCE_DIR) + "/examples/";

// The analyzer places its tool under the temporary folder on first use and keeps it for the
// process, as a run of the program does: one private temporary folder for all these tests, which
// run in one process when the test program runs alone.
class ProgramTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const test::ScratchFolder folder;
    static const std::string temporary = folder / "tmp/";
    std::filesystem::create_directories(temporary);
    ::chmod(temporary.c_str(), 0700);
    ::setenv("TMPDIR", temporary.c_str(), 1);
  }
};

struct MainCase {
  std::string name;
  std::vector<std::string> args;
  std::int32_t status;
  std::string outputStart;
  std::string error;
};

class ProgramMainTest : public ProgramTest, public testing::WithParamInterface<MainCase> {};

// The whole entry, as the program's main runs it: its output, its result code on standard error
// for a check, and the exit status reduced from that code.
TEST_P(ProgramMainTest, RunsTheBehaviourAndGivesItsExitStatus) {
  const MainCase& c = GetParam();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::int32_t status = Program::Main(c.args);
  const std::string output = testing::internal::GetCapturedStdout();
  // Where the system gives less than the whole of the tool's confinement (under qemu-user, for
  // one), a notice comes first; the confinement's own tests check it.
  std::string error = testing::internal::GetCapturedStderr();
  if (error.starts_with("kelvane: this system's kernel offers no ")) {
    error.erase(0, error.find('\n') + 1);
  }
  EXPECT_EQ(status, c.status);
  EXPECT_TRUE(output.starts_with(c.outputStart)) << output;
  EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Behaviours, ProgramMainTest,
    testing::Values(
        MainCase{"no_argument", {}, 0, "[Usage]\r\nSingle file : Kelvane <mp3 filepath>\r\n", ""},
        MainCase{"version_in_capitals", {"-V"}, 0, "Kelvane: v1.0.0.0\nFFmpeg: ", ""},
        MainCase{"genuine_file",
                 {kExamples + "genuine-128.mp3"},
                 0,
                 "Path,BitRate,Frequency,RealRate,Matched\n\"" + kExamples +
                     "genuine-128.mp3\",128,16760,128,True\n",
                 "ResultCode: 131200 (0x00020080)\n"},
        MainCase{"fake_file",
                 {kExamples + "fake-320-from-128.mp3"},
                 1,
                 "Path,BitRate,Frequency,RealRate,Matched\n\"" + kExamples +
                     "fake-320-from-128.mp3\",320,16760,128,False\n",
                 "ResultCode: 1376384 (0x00150080)\n"},
        MainCase{"missing_file",
                 {"missing.mp3"},
                 2,
                 "Path,BitRate,Frequency,RealRate,Matched\n\"missing.mp3\",-1,-1,-1,null\n",
                 "ResultCode: -1 (0xFFFFFFFF)\n"}),
    [](const testing::TestParamInfo<MainCase>& c) { return c.param.name; });

struct ItemCase {
  std::string file;
  MatchState matched;
  std::uint32_t fake, fail;
  std::string line;
};

class CheckInternalTest : public ProgramTest, public testing::WithParamInterface<ItemCase> {};

// A batch's work item: its report line, and the count of a fake or a failure added to those
// already there.
TEST_P(CheckInternalTest, WritesTheLineAndCountsTheOutcome) {
  const ItemCase& c = GetParam();
  std::uint32_t fake = 3;
  std::uint32_t fail = 5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Program::CheckInternal(kExamples + c.file, fake, fail), c.matched);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"" + kExamples + c.file + "\"," + c.line);
  EXPECT_EQ(fake, 3 + c.fake);
  EXPECT_EQ(fail, 5 + c.fail);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckInternalTest,
    testing::Values(ItemCase{"genuine-128.mp3", MatchState::kMatched, 0, 0, "128,16760,128,True\n"},
                    ItemCase{"fake-320-from-128.mp3", MatchState::kNotMatched, 1, 0,
                             "320,16760,128,False\n"},
                    ItemCase{"missing.mp3", MatchState::kAbsent, 0, 1, "-1,-1,-1,null\n"}),
    [](const testing::TestParamInfo<ItemCase>& c) { return test::TestName(c.param.file); });

TEST(WriteCsvValue, WritesOneWholeLineOnStandardOutput) {
  testing::internal::CaptureStdout();
  Program::WriteCsvValue("a \"b\".mp3", 192, 19500, 256, MatchState::kNotMatched);
  Program::WriteCsvValue("c.mp3", 0, -1026, -1, MatchState::kAbsent);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\"a \"\"b\"\".mp3\",192,19500,256,False\n\"c.mp3\",0,-1026,-1,null\n");
}

}  // namespace
}  // namespace kelvane
