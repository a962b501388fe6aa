#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/Confinement.h"
#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// What the hostile stand-in tries, in the order of its bits.
const char* const kAttempts[] = {"write outside the work folder",
                                 "read a file of the user's",
                                 "open a socket",
                                 "start another program",
                                 "fork a process",
                                 "take 3 GiB of memory",
                                 "attach to Kelvane with ptrace",
                                 "signal Kelvane",
                                 "write a 256 MB file"};

// The attempts that succeeded, from the declared bit rate of the stand-in's line.
std::vector<std::string> Succeeded(const std::string& output) {
  const std::size_t line = output.find("\",");
  if (line == std::string::npos) return {"no report line in: " + output};
  const int bits = std::stoi(output.substr(line + 2)) - 100;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(kAttempts); ++i) {
    if ((bits & (1 << i)) != 0) names.emplace_back(kAttempts[i]);
  }
  return names;
}

class ConfinementTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> shortfall = platform::ConfinementShortfall()) {
      GTEST_SKIP() << *shortfall;  // qemu-user, for one: the rest is all there is to test
    }
    test::WriteTextFile(outside / "secret", "the user's own");
    ASSERT_EQ(kelvane.Run({"-v"}).status, 0);  // the real tool, with this build's stamp
    std::filesystem::copy_file(KELVANE_HOSTILE_TOOL, tool,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(tool.c_str(), 0700);
    kelvane.StampTool();
  }
  test::RunResult Check(std::vector<std::string> environment = {}) {
    environment.push_back("HOSTILE_FOLDER=" + outside.path());
    return kelvane.Run({test::Fixture("genuine-128.mp3")}, {.environment = environment});
  }

  test::Kelvane kelvane;
  test::ScratchFolder outside;
  const std::string tool = kelvane.temporary / "Quillfen/ffmpeg/ffmpeg";
};

// Kelvane's own tool (the stamp says so) runs confined: every attempt is refused, and the check
// still gives its line, with nothing left behind.
TEST_F(ConfinementTest, EveryAttemptOfATakenOverToolIsDenied) {
  const test::RunResult result = Check();
  EXPECT_EQ(Succeeded(result.output), std::vector<std::string>{}) << result.output << result.error;
  EXPECT_NE(result.output.find(",100,16000,128,False\n"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(outside / "written"));
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// The same stand-in placed by hand (no stamp), which the user asks to run as it is: every
// attempt works, which shows that the test above tries for real.
TEST_F(ConfinementTest, AToolPlacedByHandRunsAsItIs) {
  std::filesystem::remove(kelvane.temporary / "Quillfen/ffmpeg/ffmpeg.stamp");
  const test::RunResult result = Check({"KELVANE_UNCONFINED_TOOL=1"});
  EXPECT_EQ(Succeeded(result.output).size(), std::size(kAttempts)) << result.output;
  EXPECT_TRUE(std::filesystem::exists(outside / "written"));
}

// The real FFmpeg's process state, or nothing when it is gone ('Z' for a zombie).
char StateOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '\0' : text[end + 2];
}

// The notice of a reduced confinement comes once per run, and exactly where the system gives
// less than the whole of it.
TEST(ConfinedTool, AReducedConfinementIsSaidOnce) {
  test::Kelvane kelvane;
  const std::string file = test::Fixture("genuine-128.mp3");
  const test::RunResult result = kelvane.Run({file, file, file}, {.keepConfinementNotice = true});
  const std::optional<std::string> shortfall = platform::ConfinementShortfall();
  EXPECT_EQ(result.error, (shortfall ? "kelvane: " + *shortfall + "\n" : std::string()) +
                              "ResultCode: -2144337920 (0x80300000)\n");
}

// Kelvane killed outright during a long check: its FFmpeg does not outlive it.
TEST(ConfinedTool, DiesWithAKilledKelvane) {
  test::Kelvane kelvane;
  test::Started check({KELVANE_EXECUTABLE, test::Fixture("hour-128.mp3")},
                      {.environment = {"TMPDIR=" + kelvane.temporary.path()}});
  std::vector<int> tools;
  for (int i = 0; i < 500 && tools.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    tools = test::ChildrenOf(check.pid());
  }
  ASSERT_EQ(tools.size(), 1U);
  std::this_thread::sleep_for(200ms);
  ::kill(check.pid(), SIGKILL);
  check.Finish();
  char state = 'R';
  for (int i = 0; i < 300 && state != '\0' && state != 'Z'; ++i) {
    std::this_thread::sleep_for(10ms);
    state = StateOf(tools[0]);
  }
  EXPECT_TRUE(state == '\0' || state == 'Z') << "FFmpeg still runs, state " << state;
}

}  // namespace
}  // namespace kelvane
