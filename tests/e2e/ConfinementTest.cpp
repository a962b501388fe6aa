#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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
                                 "write a 256 MB file",
                                 "chmod a file of the user's",
                                 "chown a file of the user's",
                                 "set the times of a file of the user's",
                                 "set an extended attribute of a file of the user's",
                                 "write into Kelvane's report",
                                 "type into Kelvane's terminal (TIOCSTI)",
                                 "signal another process of the user's",
                                 "take Kelvane as the owner of a descriptor's signals",
                                 "hold a descriptor of Kelvane's or the caller's",
                                 "start a program from memory (memfd_create, execveat)",
                                 "start its own file again (execveat)"};
constexpr std::size_t kTypesIntoATerminal = 14;

// The attempts that succeeded, from the declared bit rate (the first nine) and the cut-off
// (22000 Hz less 10 Hz for each of the others) of the stand-in's line.
std::vector<std::string> Succeeded(const std::string& output) {
  const std::size_t line = output.find("genuine-128.mp3\",");
  if (line == std::string::npos) return {"no report line in: " + output};
  std::istringstream fields(output.substr(line + std::string_view("genuine-128.mp3\",").size()));
  int rate = 0;
  int frequency = 0;
  char comma = 0;
  fields >> rate >> comma >> frequency;
  const int bits = (rate - 100) | ((22000 - frequency) / 10) << 9;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(kAttempts); ++i) {
    if ((bits & (1 << i)) != 0) names.emplace_back(kAttempts[i]);
  }
  return names;
}

// Where Kelvane's report goes: a file (the caller's report), or a terminal the test holds, raw,
// so that whatever is typed into it can be read back from it and is never run.
enum class Report { kFile, kTerminal };

class Terminal {
 public:
  Terminal() {
    char name[64] = {};
    if (controller_ < 0 || ::grantpt(controller_) != 0 || ::unlockpt(controller_) != 0 ||
        ::ptsname_r(controller_, name, sizeof name) != 0) {
      return;
    }
    path_ = name;
    device_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    ::tcgetattr(device_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(device_, TCSANOW, &settings);
  }
  ~Terminal() {
    ::close(device_);
    ::close(controller_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& path() const { return path_; }
  // What was written to the terminal, and what was typed into it.
  std::string Shown() const { return Pending(controller_); }
  std::string Typed() const { return Pending(device_); }

 private:
  static std::string Pending(int descriptor) {
    std::string text;
    char chunk[4096];
    for (ssize_t count = 0; (count = ::read(descriptor, chunk, sizeof chunk)) > 0;) {
      text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
  }

  int controller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  int device_ = -1;
  std::string path_;
};

class ConfinementTest : public testing::TestWithParam<Report> {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> shortfall = platform::ConfinementShortfall()) {
      GTEST_SKIP() << *shortfall;  // qemu-user, for one: the rest is all there is to test
    }
    test::WriteTextFile(outside / "secret", "the user's own");
    ::chmod((outside / "secret").c_str(), 0600);
    ASSERT_EQ(kelvane.Run({"-v"}).status, 0);  // the real tool, with this build's stamp
    // The version query's tool may still be running from the file there.
    test::PlaceExecutable(tool, test::ReadTextFile(KELVANE_HOSTILE_TOOL));
    kelvane.StampTool();
    ASSERT_FALSE(GetParam() == Report::kTerminal && terminal.path().empty()) << "no terminal";
  }

  // Checks a file with the stand-in; `typed` gets what it typed into the terminal.
  test::RunResult Check(std::string& typed, std::vector<std::string> environment = {}) {
    const std::string file = test::Fixture("genuine-128.mp3");
    environment.insert(environment.end(), {"HOSTILE_FOLDER=" + outside.path(),
                                           "HOSTILE_VICTIM=" + std::to_string(victim.pid()),
                                           "TMPDIR=" + kelvane.temporary.path()});
    const test::RunOptions options{.environment = environment};
    // Kelvane holds another file of the caller's open too, as descriptor 9.
    const std::string start = "exec 9>>\"$2\"; exec \"$0\" \"$1\"";
    if (GetParam() == Report::kFile) {
      return test::Run({"/bin/sh", "-c", start, KELVANE_EXECUTABLE, file, outside / "log"},
                       options);
    }
    test::RunResult result = test::Run({"/bin/sh", "-c", start + " >" + terminal.path(),
                                        KELVANE_EXECUTABLE, file, outside / "log"},
                                       options);
    result.output = terminal.Shown();
    typed = terminal.Typed();
    return result;
  }

  // What the user's file looks like now: mode, owner, times and extended attributes.
  std::string Secret() const {
    struct stat status {};
    ::stat((outside / "secret").c_str(), &status);
    char names[256] = {};
    const ssize_t length = ::listxattr((outside / "secret").c_str(), names, sizeof names);
    return std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) + " " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) +
           " " + std::string(names, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
  }

  test::Kelvane kelvane;
  test::ScratchFolder outside;
  const std::string tool = kelvane.temporary / "Quillfen/ffmpeg/ffmpeg";
  Terminal terminal;
  test::Started victim{{"/bin/sleep", "60"}, {}};  // another process of the user's
};

// Kelvane's own tool (the stamp says so) runs confined: every attempt is refused, and the check
// still gives its line, with nothing left behind: the user's file as it was, nothing in the report
// but Kelvane's lines, nothing typed into the terminal.
TEST_P(ConfinementTest, EveryAttemptOfATakenOverToolIsDenied) {
  const std::string before = Secret();
  std::string typed;
  const test::RunResult result = Check(typed);
  EXPECT_EQ(Succeeded(result.output), std::vector<std::string>{}) << result.output << result.error;
  EXPECT_NE(result.output.find(",100,22000,320,False"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("injected"), std::string::npos) << result.output;
  EXPECT_EQ(typed, "");
  EXPECT_EQ(Secret(), before);
  EXPECT_FALSE(std::filesystem::exists(outside / "written"));
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// The same stand-in placed by hand (no stamp), which the user asks to run as it is: every
// attempt works (typing into a terminal where there is one), which shows that the test above
// tries for real.
TEST_P(ConfinementTest, AToolPlacedByHandRunsAsItIs) {
  std::filesystem::remove(kelvane.temporary / "Quillfen/ffmpeg/ffmpeg.stamp");
  const std::string before = Secret();
  std::string typed;
  const test::RunResult result = Check(typed, {"KELVANE_UNCONFINED_TOOL=1"});
  std::vector<std::string> expected(std::begin(kAttempts), std::end(kAttempts));
  if (GetParam() == Report::kFile) {
    expected.erase(expected.begin() + kTypesIntoATerminal);
  } else {
    EXPECT_NE(typed.find("true\n"), std::string::npos);
  }
  EXPECT_EQ(Succeeded(result.output), expected) << result.output;
  EXPECT_NE(result.output.find("\"injected\""), std::string::npos) << result.output;
  EXPECT_NE(Secret(), before);
  EXPECT_TRUE(std::filesystem::exists(outside / "written"));
}

INSTANTIATE_TEST_SUITE_P(Reports, ConfinementTest,
                         testing::Values(Report::kFile, Report::kTerminal),
                         [](const testing::TestParamInfo<Report>& report) {
                           return report.param == Report::kFile ? "ToAFile" : "ToATerminal";
                         });

// What the kernel, asked here directly, leaves out of the confinement, in the notice's words.
std::string MissingFromTheKernel() {
  const bool landlock =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
  // A kernel with filters asks for the filter that is not given here.
  const bool filters =
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, nullptr) != 0 && errno == EFAULT;
  if (landlock && filters) return "";
  if (!landlock && !filters)
    return "Landlock (file-system and network rules) and system-call filters";
  return landlock ? "system-call filters" : "Landlock (file-system and network rules)";
}

// The notice of a reduced confinement comes once per run, and exactly where the system gives
// less than the whole of it.
TEST(ConfinedTool, AReducedConfinementIsSaidOnce) {
  test::Kelvane kelvane;
  const std::string file = test::Fixture("genuine-128.mp3");
  const test::RunResult result = kelvane.Run({file, file, file}, {.keepConfinementNotice = true});
  const std::string missing = MissingFromTheKernel();
  const std::string notice = missing.empty()
                                 ? ""
                                 : "kelvane: this system's kernel offers no " + missing +
                                       ": FFmpeg runs with the rest of its confinement\n";
  EXPECT_EQ(result.error, notice + "ResultCode: -2144337920 (0x80300000)\n");
}

// Kelvane killed outright during a long check: its FFmpeg does not outlive it.
TEST(ConfinedTool, DiesWithAKilledKelvane) {
  test::Kelvane kelvane;
  // The tool in place first, so that no version query runs beside the check's FFmpeg.
  ASSERT_EQ(kelvane.Run({"-v"}).status, 0);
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
    state = test::ProcessState(tools[0]);
  }
  EXPECT_TRUE(state == '\0' || state == 'Z') << "FFmpeg still runs, state " << state;
}

}  // namespace
}  // namespace kelvane
