#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/Kelvane.h"
#include "tests/support/Bitmap.h"

namespace kelvane {
namespace {

constexpr const char* kStreamLine =
    "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s";

class ToolFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    test::Bitmap picture = test::Bitmap::Filled(60, 2205, 255);
    picture.Darken(1600, 60, 0);
    test::WriteTextFile(folder / "picture.bmp", picture.Encode());
  }
  // A stand-in that describes the stream and writes the picture after `before`.
  void UseTool(const std::string& before) {
    kelvane.PlaceTool(before + "\necho '" + std::string(kStreamLine) + "' >&2\ncp '" +
                      folder / "picture.bmp" + "' \"$picture\"");
  }
  test::RunResult Check(const std::vector<std::string>& files) { return kelvane.Run(files); }
  std::string Line(const std::string& path, const std::string& values) {
    return "\"" + path + "\"," + values + "\n";
  }

  test::Kelvane kelvane;
  test::ScratchFolder folder;
  const std::string file = test::Fixture("genuine-128.mp3");
};

TEST_F(ToolFaultTest, AToolThatKillsItselfFailsThatCheckOnly) {
  kelvane.PlaceTool("kill -9 $$");
  const test::RunResult result = Check({file, file});
  EXPECT_NE(result.output.find("\nFake: 0, Fail: 2, "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(Line(file, "-1,-4,-1,null")), std::string::npos);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

TEST_F(ToolFaultTest, ARealToolKilledFromOutsideFailsTheCheck) {
  ASSERT_EQ(kelvane.Run({"-v"}).status,
            0);  // places the tool, so that the only child is the check's
  test::Started check({KELVANE_EXECUTABLE, test::Fixture("long-192.mp3")},
                      {.environment = kelvane.Environment()});
  // Find the FFmpeg child among the program's children and kill it.
  int tool = 0;
  for (int i = 0; i < 300 && tool == 0; ++i) {
    ::usleep(10000);
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(check.pid()) + "/task")) {
      std::ifstream children(task.path() / "children");
      children >> tool;
      if (tool != 0) break;
    }
  }
  ASSERT_NE(tool, 0) << "no tool was started";
  ::kill(tool, SIGKILL);
  const test::RunResult result = check.Finish();
  EXPECT_EQ(result.output, "Path,BitRate,Frequency,RealRate,Matched\n" +
                               Line(test::Fixture("long-192.mp3"), "-1,-4,-1,null"));
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

TEST_F(ToolFaultTest, AToolThatHangsPastTheWaitIsWaitedFor) {
  UseTool("sleep 3.2");
  const test::RunResult result = Check({file});
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n" + Line(file, "128,16000,128,True"));
}

TEST_F(ToolFaultTest, AToolWritingMegabytesOfErrorsIsReadWhole) {
  UseTool("head -c 20000000 /dev/zero | tr '\\0' 'e' >&2; echo >&2");
  const test::RunResult result = Check({file});
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n" + Line(file, "128,16000,128,True"));
}

// The tool is started from the file that was checked, held open: deleting its name during a
// batch, or putting another file there, does not change what the later checks run.
TEST_F(ToolFaultTest, AToolDeletedOrReplacedDuringABatchIsStillTheOneThatRuns) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "needs taskset";
  const std::string tool = kelvane.temporary / "Quillfen/ffmpeg/ffmpeg";
  UseTool("rm -f '" + tool + "'; printf '#!/bin/sh\\necho planted >&2; exit 3\\n' > '" + tool +
          "'; chmod 700 '" + tool + "'");
  const test::RunResult result =
      test::Run({"/usr/bin/taskset", "-c", "0", KELVANE_EXECUTABLE, file, file, file},
                {.environment = kelvane.Environment()});
  EXPECT_EQ(result.output, "Count: 3\n\nPath,BitRate,Frequency,RealRate,Matched\n" +
                               Line(file, "128,16000,128,True") + Line(file, "128,16000,128,True") +
                               Line(file, "128,16000,128,True") +
                               result.output.substr(result.output.rfind("\nFake: ")));
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// A small temporary folder of its own (private, not shared as a tmpfs is by default), in a
// private mount namespace. `prepare` runs first, with TMPDIR set.
test::RunResult RunOnTmpfs(const std::string& options, const std::vector<std::string>& args,
                           const std::string& prepare = "true") {
  std::string command = "mkdir -p /tmp/kelvane-tmpfs && mount -t tmpfs -o mode=700," + options +
                        " tmpfs /tmp/kelvane-tmpfs && export TMPDIR=/tmp/kelvane-tmpfs && " +
                        prepare + " && '" + KELVANE_EXECUTABLE + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command +=
      "; status=$?; ls -A /tmp/kelvane-tmpfs /tmp/kelvane-tmpfs/Quillfen/ffmpeg >&2; exit $status";
  return test::RunInPrivateMounts(command);
}

TEST(TemporaryFolderFault, AFullFolderStopsBeforeAnyToolIsHalfWritten) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const test::RunResult result = RunOnTmpfs("size=2m", {test::Fixture("genuine-128.mp3")});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(
      result.error.starts_with("kelvane: cannot write /tmp/kelvane-tmpfs/Quillfen/ffmpeg/.ffmpeg."))
      << result.error;
  EXPECT_NE(result.error.find(": No space left on device\n"), std::string::npos);
  // The listing shows the tool folder empty: no half-written tool stays behind.
  EXPECT_TRUE(result.error.ends_with("\n/tmp/kelvane-tmpfs/Quillfen/ffmpeg:\n")) << result.error;
}

// A file-size limit (ulimit -f) below the tool's size: the write fails with an error instead of
// killing the program, and no half-written tool stays behind.
TEST(TemporaryFolderFault, AFileSizeLimitStopsBeforeAnyToolIsHalfWritten) {
  test::ScratchFolder temporary;
  const std::string command = "ulimit -f 1024; exec '" + std::string(KELVANE_EXECUTABLE) + "' '" +
                              test::Fixture("genuine-128.mp3") + "'";
  const test::RunResult result =
      test::Run({"/bin/sh", "-c", command}, {.environment = {"TMPDIR=" + temporary.path()}});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(result.error.starts_with("kelvane: cannot write " + temporary.path() +
                                       "Quillfen/ffmpeg/.ffmpeg."))
      << result.error;
  EXPECT_NE(result.error.find(": File too large\n"), std::string::npos) << result.error;
  EXPECT_TRUE(test::FolderEntries(temporary / "Quillfen/ffmpeg").empty());
}

TEST(TemporaryFolderFault, AFolderTooFullForThePictureFailsTheCheck) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const std::string file = test::Fixture("genuine-128.mp3");
  // The tool is put in place, then a filler takes every byte that is left.
  const test::RunResult result = RunOnTmpfs(
      "size=16m", {file},
      "'" + std::string(KELVANE_EXECUTABLE) +
          "' -v >/dev/null && { dd if=/dev/zero of=$TMPDIR/filler bs=64k 2>/dev/null || true; }");
  // FFmpeg cannot write the picture and exits with an error.
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"" + file + "\",-1,-4,-1,null\n");
  EXPECT_EQ(result.status, 2);
}

TEST(TemporaryFolderFault, AFolderThatCannotBeWrittenIsNamed) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const test::RunResult result = RunOnTmpfs("ro", {test::Fixture("genuine-128.mp3")});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.error.starts_with(
      "kelvane: cannot create the folder /tmp/kelvane-tmpfs/Quillfen: Read-only file system\n"))
      << result.error;
}

}  // namespace
}  // namespace kelvane
