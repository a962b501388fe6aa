/*
 * Runs the built program on folders, on several files and on single files, and checks its report,
 * error output, exit status and what remains in the temporary folder. ParseBatch splits a finished
 * batch's output into parts that the tests compare, with the report lines sorted. Where timing,
 * parallel runs or signals matter, a small shell script takes the tool's place and records its
 * process id or the number of tools running in a scratch folder, which the test reads back.
 * Interrupted runs have no summary, so their output is compared as a whole instead.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/e2e/Kelvane.h"
#include "tests/support/Bitmap.h"

namespace kelvane {
namespace {

constexpr const char* kHeader = "Path,BitRate,Frequency,RealRate,Matched";

// A batch's output: the count line, the report lines (in completion order, so sorted here) and
// the summary.
struct BatchOutput {
  std::string countLine;
  std::vector<std::string> lines;
  std::string summary;
};

// Expects the count, a blank line, the header, the report lines, a blank line and the summary. An
// empty batch therefore has exactly five lines, and its report lines come out as an empty list.
BatchOutput ParseBatch(const std::string& output) {
  const std::vector<std::string> all = test::Lines(output);
  BatchOutput batch;
  EXPECT_GE(all.size(), 5U) << output;
  // EXPECT_GE records the failure but carries on, and ASSERT_GE cannot be used in a function that
  // returns a value. Without this return, short output would be indexed past its end.
  if (all.size() < 5) return batch;
  batch.countLine = all[0];
  EXPECT_EQ(all[1], "");
  EXPECT_EQ(all[2], kHeader);
  EXPECT_EQ(all[all.size() - 2], "");
  batch.summary = all.back();
  batch.lines.assign(all.begin() + 3, all.end() - 2);
  std::sort(batch.lines.begin(), batch.lines.end());
  return batch;
}

// The elapsed time varies, so only its form is checked: 00:00:01 and 00:00:01.2345678 both pass, a
// fraction of any other length does not. The match covers the whole line.
void ExpectSummary(const std::string& summary, int fake, int fail) {
  const std::regex pattern("Fake: " + std::to_string(fake) + ", Fail: " + std::to_string(fail) +
                           R"(, Elapsed: \d\d:\d\d:\d\d(\.\d{7})?)");
  EXPECT_TRUE(std::regex_match(summary, pattern)) << summary;
}

class FolderBatchTest : public testing::Test {
 protected:
  // Six entries should be found: five copies with an mp3 ending in any case, one of them in a
  // hidden folder, and the link to a.mp3. The .txt copy holds real audio but is passed over for
  // its name. The link back to the top folder must not be followed, or files would be counted
  // again.
  void SetUp() override {
    std::filesystem::create_directories(music / "rock/.hidden");
    std::filesystem::create_directories(music / "jazz/deeper/deepest");
    Copy("genuine-128.mp3", "a.mp3");
    Copy("genuine-320.mp3", "rock/B.MP3");
    Copy("fake-320.mp3", "rock/.hidden/fake.Mp3");
    Copy("genuine-192.mp3", "jazz/deeper/deepest/c.mp3");
    Copy("genuine-128.mp3", "jazz/not-audio.txt");
    Copy("text.mp3", "jazz/broken.mp3");
    std::filesystem::create_directory_symlink(music.path(), music / "jazz/loop");
    std::filesystem::create_symlink(music / "a.mp3", music / "link.mp3");
  }
  void Copy(const std::string& fixture, const std::string& name) {
    std::filesystem::copy_file(test::Fixture(fixture), music / name);
  }

  test::Kelvane kelvane;
  test::ScratchFolder music;
};

TEST_F(FolderBatchTest, ChecksEveryMp3BelowTheFolder) {
  // The scratch folder's path ends in a slash; without it, the expected paths can be written as
  // root plus "/a.mp3".
  const std::string root = music.path().substr(0, music.path().size() - 1);
  const test::RunResult result = kelvane.Run({root});
  const BatchOutput batch = ParseBatch(result.output);
  EXPECT_EQ(batch.countLine, "Count: 6");
  // Listed in byte order, as ParseBatch sorts them: "rock/.hidden" comes before "rock/B.MP3"
  // because the point sorts before the capital B.
  EXPECT_EQ(batch.lines, (std::vector<std::string>{
                             "\"" + root + "/a.mp3\",128,16760,128,True",
                             "\"" + root + "/jazz/broken.mp3\",-1,-4,-1,null",
                             "\"" + root + "/jazz/deeper/deepest/c.mp3\",192,18840,192,True",
                             "\"" + root + "/link.mp3\",128,16760,128,True",
                             "\"" + root + "/rock/.hidden/fake.Mp3\",320,16760,128,False",
                             "\"" + root + "/rock/B.MP3\",320,20220,320,True",
                         }));
  ExpectSummary(batch.summary, 1, 1);
  EXPECT_EQ(result.error, "ResultCode: 1080034305 (0x40600401)\n");
  // With both a fake and a failed file the status is 2; a fake alone gives 1, as the next test
  // shows.
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

TEST_F(FolderBatchTest, KeepsARelativeFolderRelative) {
  // The program starts inside the music folder, so its argument and the reported paths can both
  // stay relative.
  const test::RunResult result = kelvane.Run({"rock/"}, {.folder = music.path()});
  const BatchOutput batch = ParseBatch(result.output);
  EXPECT_EQ(batch.lines, (std::vector<std::string>{"\"rock/.hidden/fake.Mp3\",320,16760,128,False",
                                                   "\"rock/B.MP3\",320,20220,320,True"}));
  EXPECT_EQ(result.status, 1);
}

TEST_F(FolderBatchTest, NamesAFolderItCannotReadAndChecksTheRest) {
  const test::OtherUser nobody(KELVANE_EXECUTABLE);
  if (!nobody.obstacle().empty()) GTEST_SKIP() << nobody.obstacle();
  // Mode 0700 shuts this folder to everyone but its owner. The file inside never enters the count,
  // which stays at 6, and the result code equals that of the full folder test: the skipped folder
  // shows only as a line on the error output.
  std::filesystem::create_directories(music / "locked");
  Copy("genuine-128.mp3", "locked/hidden-away.mp3");
  ::chmod((music / "locked").c_str(), 0700);
  ::chown(kelvane.temporary.path().c_str(), 65534, 65534);
  const std::string root = music.path().substr(0, music.path().size() - 1);
  const test::RunResult result = nobody.Run({root}, {.environment = kelvane.Environment()});
  EXPECT_EQ(ParseBatch(result.output).countLine, "Count: 6");
  EXPECT_EQ(result.error, "kelvane: cannot read " + root +
                              "/locked: Permission denied; skipped\n"
                              "ResultCode: 1080034305 (0x40600401)\n");
}

TEST(MultiFileBatch, ChecksEachArgumentAsAFile) {
  test::Kelvane kelvane;
  const std::string genuine = test::Fixture("genuine-128.mp3");
  const std::string fake = test::Fixture("fake-320.mp3");
  const std::string missing = test::Fixture("missing.mp3");
  const test::RunResult result = kelvane.Run({genuine, missing, fake});
  const BatchOutput batch = ParseBatch(result.output);
  EXPECT_EQ(batch.countLine, "Count: 3");
  std::vector<std::string> expected{"\"" + genuine + "\",128,16760,128,True",
                                    "\"" + missing + "\",-1,-1,-1,null",
                                    "\"" + fake + "\",320,16760,128,False"};
  // Sorted to match the lines from ParseBatch, since the checks may finish in any order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(batch.lines, expected);
  ExpectSummary(batch.summary, 1, 1);
  // The decimal is the same 32 bits read as a signed number: 0x80300401 is 2150630401, less
  // 4294967296 gives -2144336895.
  EXPECT_EQ(result.error, "ResultCode: -2144336895 (0x80300401)\n");
  EXPECT_EQ(result.status, 2);
}

TEST(MultiFileBatch, TakesAFolderOrTheVersionSwitchAsAFile) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  // With a second argument beside it, -v is a file name like any other, and a folder is not
  // walked. Neither is a readable file, so each gets a line of -1 values.
  const test::RunResult result = kelvane.Run({"-v", folder.path()});
  const BatchOutput batch = ParseBatch(result.output);
  EXPECT_EQ(batch.lines, (std::vector<std::string>{"\"-v\",-1,-1,-1,null",
                                                   "\"" + folder.path() + "\",-1,-1,-1,null"}));
  EXPECT_EQ(result.error, "ResultCode: -2145386494 (0x80200002)\n");
}

TEST(EmptyBatch, WritesTheCountTheHeaderAndTheSummaryWithoutPlacingTheTool) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "notes.txt", "");
  const test::RunResult result = kelvane.Run({folder.path()});
  EXPECT_TRUE(std::regex_match(result.output,
                               std::regex("Count: 0\n\nPath,BitRate,Frequency,RealRate,Matched\n\n"
                                          R"(Fake: 0, Fail: 0, Elapsed: \d\d:\d\d:\d\d(\.\d{7})?)"
                                          "\n")))
      << result.output;
  EXPECT_EQ(result.error, "ResultCode: 1073741824 (0x40000000)\n");
  EXPECT_EQ(result.status, 0);
  // Nothing at all may be in the temporary folder, so a tool placed there for a batch without
  // files would fail the test.
  EXPECT_TRUE(test::FolderEntries(kelvane.temporary.path()).empty());
}

TEST(BatchParallelism, RunsAtMostTheSuggestedNumberOfToolsAtOnce) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "needs taskset";
  if (std::thread::hardware_concurrency() < 4) GTEST_SKIP() << "needs 4 processors";
  test::Kelvane kelvane;
  test::ScratchFolder record;
  const std::string running = record / "running";
  std::filesystem::create_directory(running);
  // Each tool makes a folder named after its process id, then notes how many such folders exist,
  // itself included. The 0.3 seconds of sleep let the runs overlap, and rmdir takes the tool out
  // of the count again.
  kelvane.PlaceTool("mkdir '" + running + "/'$$; ls '" + running + "' | wc -l >> '" +
                    record / "counts" + "'; sleep 0.3; rmdir '" + running + "/'$$; exit 3");
  std::vector<std::string> args{"/usr/bin/taskset", "-c", "0-3", KELVANE_EXECUTABLE};
  const std::string file = test::Fixture("genuine-128.mp3");
  for (int i = 0; i < 12; ++i) args.push_back(file);
  const test::RunResult result = test::Run(args, {.environment = kelvane.Environment()});
  // Each tool exits with 3, yet each file still gets its report line.
  EXPECT_EQ(ParseBatch(result.output).lines.size(), 12U);
  std::istringstream counts(test::ReadTextFile(record / "counts"));
  int most = 0;
  for (int count = 0; counts >> count;) most = std::max(most, count);
  // An exact match checks both sides: a fourth tool at once fails it, and so do checks that run
  // one after the other.
  EXPECT_EQ(most, 3) << "4 processors: three checks at once";
}

TEST(BatchInterruption, StopsTheToolsRemovesTheWorkFoldersAndExitsWithTheSignal) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
    SCOPED_TRACE(signal);
    test::Kelvane kelvane;
    test::ScratchFolder record;
    // With exec, sleep takes over the shell's process id, so the recorded number is that of the
    // process that must be gone at the end.
    kelvane.PlaceTool("echo $$ >> '" + record / "pids" + "'; touch \"$picture\"; exec sleep 30");
    std::vector<std::string> args{KELVANE_EXECUTABLE};
    for (int i = 0; i < 20; ++i) args.push_back(test::Fixture("genuine-128.mp3"));
    test::Started batch(args, {.environment = kelvane.Environment()});
    // Waits up to 5 seconds, 500 times 10 ms, for the first tool to start; the pause after it
    // gives others time to start too.
    for (int i = 0; i < 500 && test::ReadTextFile(record / "pids").empty(); ++i) ::usleep(10000);
    ::usleep(200000);
    ::kill(batch.pid(), signal);
    const test::RunResult result = batch.Finish();
    EXPECT_EQ(result.status, 128 + signal);
    // The header is already out when the signal comes, but no report line or summary follows. The
    // 20 files outnumber the tools started, so files still waiting must be dropped as well.
    EXPECT_EQ(result.output, "Count: 20\n\nPath,BitRate,Frequency,RealRate,Matched\n");
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(kelvane.Leftovers().empty());
    std::istringstream pids(test::ReadTextFile(record / "pids"));
    // Signal 0 sends nothing and only asks whether the process exists, so a result other than 0
    // means that it is gone.
    for (int pid = 0; pids >> pid;) EXPECT_NE(::kill(pid, 0), 0) << "tool " << pid << " still runs";
  }
}

// A signal ignored by the caller (nohup ignores SIGHUP) stays ignored, by the checks and by
// their tools alike: the run goes on to its end.
TEST(BatchInterruption, ASignalIgnoredByTheCallerIsKeptIgnored) {
  test::Kelvane kelvane;
  test::ScratchFolder record;
  test::WriteTextFile(record / "picture.bmp", test::Bitmap::EncodedCutoffAt(1600));
  // The tool gives a result only if it lives through the signal sent to it.
  kelvane.PlaceTool("echo $$ >> '" + record / "pids" +
                    "'; sleep 1; echo '  Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s' >&2; cp '" +
                    record / "picture.bmp" + "' \"$picture\"");
  const std::string file = test::Fixture("genuine-128.mp3");
  // An empty trap makes the shell ignore the signals, and exec passes that on to the program. It
  // also keeps the process id, so signals sent to batch.pid() reach the program and not a shell
  // around it.
  const std::string command = "trap '' HUP USR1; exec '" + std::string(KELVANE_EXECUTABLE) + "' '" +
                              file + "' '" + file + "'";
  test::Started batch({"/bin/sh", "-c", command}, {.environment = kelvane.Environment()});
  for (int i = 0; i < 500 && test::ReadTextFile(record / "pids").empty(); ++i) ::usleep(10000);
  ::usleep(100000);
  ::kill(batch.pid(), SIGHUP);
  std::istringstream pids(test::ReadTextFile(record / "pids"));
  // The tools sleep for a second, so the signal finds them still at work. One that died of it
  // would copy no picture, and its file would count as failed.
  for (int pid = 0; pids >> pid;) ::kill(pid, SIGUSR1);
  ::kill(batch.pid(), SIGUSR1);
  const test::RunResult result = batch.Finish();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ParseBatch(result.output).lines.size(), 2U) << result.output;
  EXPECT_NE(result.output.find("\nFake: 0, Fail: 0, Elapsed: "), std::string::npos)
      << result.output;
}

TEST(SingleFileInterruption, StopsTheToolAndRemovesTheWorkFolder) {
  test::Kelvane kelvane;
  test::ScratchFolder record;
  kelvane.PlaceTool("echo $$ > '" + record / "pid" + "'; touch \"$picture\"; exec sleep 30");
  test::Started check({KELVANE_EXECUTABLE, test::Fixture("genuine-128.mp3")},
                      {.environment = kelvane.Environment()});
  for (int i = 0; i < 500 && test::ReadTextFile(record / "pid").empty(); ++i) ::usleep(10000);
  ::kill(check.pid(), SIGTERM);
  const test::RunResult result = check.Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM);
  // Unlike an interrupted batch, which has written its count and header by then, a single check
  // leaves its output empty.
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(kelvane.Leftovers().empty());
  EXPECT_NE(::kill(std::stoi(test::ReadTextFile(record / "pid")), 0), 0);
}

// `script` gives the program a terminal; the report itself goes to a file.
TEST(BatchProgress, IsShownOnATerminalAndErasedAtTheEnd) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "needs script";
  test::Kelvane kelvane;
  test::ScratchFolder record;
  // The first check ends at once, the others later, so that an update sees one file done.
  kelvane.PlaceTool("mkdir '" + record / "first" + "' 2>/dev/null && exit 1; sleep 0.8; exit 1");
  std::string command = "'" + std::string(KELVANE_EXECUTABLE) + "'";
  for (int i = 0; i < 3; ++i) command += " '" + test::Fixture("genuine-128.mp3") + "'";
  // Only the standard output goes to the file; the error output stays on the terminal, where the
  // progress line is looked for.
  command += " > '" + record / "report" + "'";
  const test::RunResult result =
      test::Run({"/usr/bin/script", "-qfec", command, record / "terminal"},
                {.environment = kelvane.Environment()});
  const std::string terminal = test::ReadTextFile(record / "terminal");
  // The last digit of the time left is open, as the estimate varies from run to run.
  EXPECT_NE(terminal.find("\r1/3 files, 0 fake, 1 failed, 00:00:00 elapsed, about 00:00:0"),
            std::string::npos)
      << terminal;
  EXPECT_NE(terminal.find(" left\x1b[K"), std::string::npos) << terminal;
  // The carriage return goes back to the line's start and the escape sequence clears it, so the
  // result code takes the progress line's place.
  EXPECT_NE(terminal.find("\r\x1b[KResultCode: "), std::string::npos) << "the line was not erased";
  EXPECT_EQ(ParseBatch(test::ReadTextFile(record / "report")).lines.size(), 3U);
}

TEST(BatchProgress, IsNotShownWhenTheReportGoesToTheTerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "needs script";
  test::Kelvane kelvane;
  test::ScratchFolder record;
  kelvane.PlaceTool("sleep 0.4; exit 1");
  const std::string command = "'" + std::string(KELVANE_EXECUTABLE) + "' '" +
                              test::Fixture("genuine-128.mp3") + "' '" +
                              test::Fixture("genuine-128.mp3") + "'";
  test::Run({"/usr/bin/script", "-qfec", command, record / "terminal"},
            {.environment = kelvane.Environment()});
  const std::string terminal = test::ReadTextFile(record / "terminal");
  // Finding the count first shows that the terminal was recorded; otherwise an empty recording
  // would pass the check below.
  EXPECT_NE(terminal.find("Count: 2"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("files, "), std::string::npos) << terminal;
}

}  // namespace
}  // namespace kelvane
