#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "analyzer/ToolConfinement.h"
#include "platform/Confinement.h"
#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kToolInFolder = "Quillfen/ffmpeg/ffmpeg";

// The "Seccomp:" mode that the kernel reports for a check's FFmpeg (2: a filter, 0: none), seen
// while it renders the hour-long file; nothing when no tool started within 30 s (a run that
// writes the tool again can take seconds on a loaded machine), with what the check said when it
// ended first.
std::optional<int> SeccompOfTheTool(const test::Kelvane& kelvane, std::string& why) {
  test::Started check({KELVANE_EXECUTABLE, test::Fixture("hour-128.mp3")},
                      {.environment = kelvane.Environment()});
  for (int i = 0; i < 6000; ++i) {
    for (const int child : test::ChildrenOf(check.pid())) {
      // Until it starts the tool, the child is a copy of Kelvane, confining itself.
      const std::string command = test::ReadProcFile(child, "cmdline");
      if (!std::string_view(command.c_str()).ends_with(kToolInFolder)) continue;
      const std::string status = test::ReadProcFile(child, "status");
      const std::size_t field = status.find("\nSeccomp:");
      if (field == std::string::npos) continue;  // it ended meanwhile
      ::kill(child, SIGKILL);
      return std::stoi(status.substr(field + 9));
    }
    if (test::ProcessState(check.pid()) == 'Z') break;
    std::this_thread::sleep_for(5ms);
  }
  ::kill(check.pid(), SIGKILL);
  const test::RunResult result = check.Finish();
  why = "the check ended with " + std::to_string(result.status) +
        " before a tool was seen: " + result.output + result.error;
  return std::nullopt;
}

// Whether the limit is one of the address space where the programs cannot run under one: built
// with a sanitizer, whose shadow memory it leaves no room for, or under qemu-user (which the
// missing confinement gives away), whose code buffer alone takes a gigabyte.
bool LimitsAnAddressSpaceTooSmallHere(std::string_view limit) {
  if (!limit.starts_with("-v")) return false;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return platform::ConfinementShortfall().has_value();
#endif
}

class ToolRecoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> shortfall = platform::ConfinementShortfall()) {
      GTEST_SKIP() << *shortfall;  // no system-call filter to see
    }
  }
};

// A first run killed at any moment (while it writes the tool, asks its version, stamps it or
// checks the file) leaves nothing that a later run would start unconfined.
TEST_F(ToolRecoveryTest, AFirstRunKilledAtAnyMomentLeavesAConfinedTool) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, 30'000);  // microseconds
  int unstamped = 0;
  for (int run = 0; run < 60; ++run) {
    test::Kelvane kelvane;
    {
      test::Started first({KELVANE_EXECUTABLE, test::Fixture("genuine-128.mp3")},
                          {.environment = kelvane.Environment()});
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    }  // killed
    const std::string tool = kelvane.temporary / std::string(kToolInFolder);
    if (std::filesystem::exists(tool) && !std::filesystem::exists(tool + ".stamp")) ++unstamped;
    std::string why;
    EXPECT_EQ(SeccompOfTheTool(kelvane, why), 2)
        << "run " << run << ", seed " << seed << ": " << why;
  }
  RecordProperty("unstamped", unstamped);
}

// A first run under limits of the caller's (both soft and hard, as `ulimit` sets them without
// -S): where it can, it checks the file; either way the next run's tool is confined.
struct LimitCase {
  const char* name;
  const char* limit;
  bool firstRunChecks;  // the limit leaves room for the tool and the check
};

class LimitedFirstRunTest : public ToolRecoveryTest,
                            public testing::WithParamInterface<LimitCase> {};

TEST_P(LimitedFirstRunTest, LeavesAConfinedTool) {
  if (LimitsAnAddressSpaceTooSmallHere(GetParam().limit)) GTEST_SKIP() << "no room for the limit";
  test::Kelvane kelvane;
  const std::string file = test::Fixture("genuine-128.mp3");
  const test::RunResult first = test::Run(
      {"/bin/sh", "-c", std::string("ulimit ") + GetParam().limit + " && exec \"$0\" \"$1\"",
       KELVANE_EXECUTABLE, file},
      {.environment = kelvane.Environment()});
  if (GetParam().firstRunChecks) {
    EXPECT_EQ(first.status, 0) << first.output << first.error;
    EXPECT_NE(first.output.find(",128,16760,128,True\n"), std::string::npos) << first.output;
  }
  std::string why;
  EXPECT_EQ(SeccompOfTheTool(kelvane, why), 2) << why;
}

// The shell's `ulimit -f` counts blocks of 512 bytes.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitedFirstRunTest,
    testing::Values(LimitCase{"FileSizeOf10MB", "-f 20000", true},
                    LimitCase{"FileSizeBelowTheTool", "-f 2000", false},
                    LimitCase{"AddressSpaceOf2GB", "-v 2000000", true},
                    LimitCase{"AddressSpaceTooSmallForTheTool", "-v 200000", false},
                    LimitCase{"OpenFiles", "-n 32", true}),
    [](const testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

// A caller's hard limit below the one the tool gets: the tool gets the caller's, the check runs
// as it would without it, and only a file that needs more fails, as a failed check.
struct CallerLimitCase {
  const char* name;
  std::string limit;
  const char* fixture;
  const char* line;
};

// An address space below the tool's own limit here (an eighth less) yet enough for a check: the
// tool's limit grows with the processors, as what a check reserves does (an allocator's arena and
// a stack for each thread), so a fixed size would be too small on a machine with many.
std::string AddressSpaceBelowTheTools() {
  return "-v " + std::to_string(ToolConfinement(true, 0).memoryBytes / 1024 / 8 * 7);
}

class CallerLimitTest : public testing::TestWithParam<CallerLimitCase> {};

TEST_P(CallerLimitTest, IsKeptAndOnlyAFileThatNeedsMoreFails) {
  if (LimitsAnAddressSpaceTooSmallHere(GetParam().limit)) GTEST_SKIP() << "no room for the limit";
  test::Kelvane kelvane;
  const std::string file = test::Fixture(GetParam().fixture);
  const test::RunResult result = test::Run(
      {"/bin/sh", "-c", std::string("ulimit ") + GetParam().limit + " && exec \"$0\" \"$1\"",
       KELVANE_EXECUTABLE, file},
      {.environment = kelvane.Environment()});
  EXPECT_EQ(test::Lines(result.output).back(), "\"" + file + "\"," + GetParam().line)
      << result.error;
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    HardLimits, CallerLimitTest,
    testing::Values(
        // 100 MB, far above the four-minute file's picture and far below the tool's own limit.
        CallerLimitCase{"FileSizeOf100MB", "-f 200000", "long-192.mp3", "192,18820,192,True"},
        // The hour-long file keeps about 1.2 GB of samples in its temporary file.
        CallerLimitCase{"FileSizeTooSmallForTheFile", "-f 200000", "hour-128.mp3", "-1,-4,-1,null"},
        CallerLimitCase{"AddressSpaceBelowTheTools", AddressSpaceBelowTheTools(), "long-192.mp3",
                        "192,18820,192,True"},
        CallerLimitCase{"OpenFilesBelowTheTools", "-n 48", "genuine-128.mp3",
                        "128,16760,128,True"}),
    [](const testing::TestParamInfo<CallerLimitCase>& param) { return param.param.name; });

// A tool put in the tool folder by hand is Kelvane's own again at the next run, confined; it
// runs as it is only when the user asks for it, and Kelvane says so.
TEST_F(ToolRecoveryTest, AToolPlacedByHandIsReplacedUnlessAskedFor) {
  test::Kelvane kelvane;
  kelvane.PlaceTool("echo 'ffmpeg version 6.6.6'");
  const test::RunResult kept =
      test::Run({KELVANE_EXECUTABLE, "-v"},
                {.environment = kelvane.Environment(), .keepConfinementNotice = true});
  EXPECT_NE(kept.output.find("FFmpeg: v6.6.6"), std::string::npos) << kept.output;
  EXPECT_EQ(kept.error, "kelvane: running " + kelvane.temporary / std::string(kToolInFolder) +
                            ", which is not this build's FFmpeg, unconfined, as "
                            "KELVANE_UNCONFINED_TOOL=1 asks\n");

  const std::string file = test::Fixture("genuine-128.mp3");
  const test::RunResult replaced = test::Run(
      {KELVANE_EXECUTABLE, file},
      {.environment = {"TMPDIR=" + kelvane.temporary.path()}, .keepConfinementNotice = true});
  EXPECT_EQ(test::Lines(replaced.output).back(), "\"" + file + "\",128,16760,128,True");
  EXPECT_EQ(replaced.error.find("kelvane: running"), std::string::npos) << replaced.error;
  // Kelvane's own tool is confined whatever the variable asks.
  std::string why;
  EXPECT_EQ(SeccompOfTheTool(kelvane, why), 2) << why;
}

}  // namespace
}  // namespace kelvane
