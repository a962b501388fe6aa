#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <span>
#include <thread>

#include "analyzer/ErrorCodes.h"
#include "analyzer/FilterGraphs.h"
#include "analyzer/SpectrumMeasurement.h"
#include "platform/Processors.h"
#include "platform/TemporaryFolder.h"
#include "tests/support/Bitmap.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StandIn.h"

namespace kelvane {
namespace {

using test::Bitmap;

constexpr const char* kStreamLine =
    "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s";

class MeasureCutoffFrequencyTest : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteTextFile(input, "audio");
    Bitmap picture = Bitmap::Filled(60, 2205, 255);
    picture.Darken(1672, 60, 0);
    test::WriteTextFile(folder / "cutoff-1672.bmp", picture.Encode());
    test::WriteTextFile(folder / "no-cutoff.bmp", Bitmap::Filled(60, 2205, 255).Encode());
    test::WriteTextFile(folder / "cutoff-1500.bmp", [] {
      Bitmap p = Bitmap::Filled(60, 2205, 255);
      p.Darken(1500, 60, 0);
      return p.Encode();
    }());
  }

  // A stand-in tool that writes `errorOutput` to its error output, copies the picture (unless
  // it is empty) to the path it is given, then runs `tail`.
  void UseTool(const std::string& errorOutput, const std::string& picture,
               const std::string& tail = "exit 0") {
    std::string body = "printf '%s\\n' \"$@\" > '" + folder / "arguments" + "'\n";
    body += "printf '%s\\n' '" + errorOutput + "' >&2\n";
    if (!picture.empty()) body += "cp '" + folder / picture + "' \"$picture\"\n";
    test::WriteTextFile(setup.toolPath, test::StandInScript(body + tail), true);
  }

  std::int32_t Measure(const std::string& path) {
    testing::internal::CaptureStdout();
    const std::int32_t frequency = MeasureCutoffFrequency(setup, path, sampleRate, bitRate);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(test::FolderEntries(temporary).empty()) << "a work folder was left";
    return frequency;
  }

  void TearDown() override { ::unsetenv("TMPDIR"); }

  test::ScratchFolder folder;
  const std::string temporary = folder / "tmp/";
  const std::string input = folder / "song.mp3";
  const platform::HeldFolder heldTemporary = [this] {
    std::filesystem::create_directory(temporary);
    ::chmod(temporary.c_str(), 0700);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    return platform::OpenTemporaryFolder();
  }();
  MeasurementSetup setup{folder / "ffmpeg", platform::kNoHandle, heldTemporary};
  std::int32_t sampleRate = 0;
  std::int32_t bitRate = 0;
  std::string printed;
};

// A tool that exits with 0 but did not draw what the graph asked for (one failed allocation in
// FFmpeg's option parsing drops the picture's size) gives no verdict.
TEST_F(MeasureCutoffFrequencyTest, APictureOfAnotherSizeIsAFailedMeasurement) {
  Bitmap picture = Bitmap::Filled(4096, 2048, 255);
  picture.Darken(776, 4096, 0);
  test::WriteTextFile(folder / "default-size.bmp", picture.Encode());
  UseTool(kStreamLine, "default-size.bmp");
  EXPECT_EQ(Measure(input), error::kAnalyzeSpectrumFailed);
}

TEST_F(MeasureCutoffFrequencyTest, ConvertsTheCutoffRowToHertz) {
  UseTool(kStreamLine, "cutoff-1672.bmp");
  EXPECT_EQ(Measure(input), 16720);
  EXPECT_EQ(sampleRate, 44100);
  EXPECT_EQ(bitRate, 128);
  EXPECT_EQ(printed, "");
}

// The tool gets the checked file open as its descriptor 3, never its name, and the picture's
// path through its private work folder, held open as its descriptor 5; it decodes in a segment for
// each processor the check may use, at most four.
TEST_F(MeasureCutoffFrequencyTest, PassesTheOpenInputAndThePicturePath) {
  UseTool(kStreamLine, "cutoff-1672.bmp",
          "stat -L -c %a \"$(dirname \"$picture\")\" >> '" + folder / "arguments" +
              "'; cat <&3 >> '" + folder / "arguments" + "'");
  const std::string odd = folder / "pipe:0 \"a\",b.mp3";
  test::WriteTextFile(odd, "audio of the odd file");
  Measure(odd);
  const std::string arguments = test::ReadTextFile(folder / "arguments");
  const std::regex expected(
      "-y\n-decode_in_demuxer\n-filter_thread_queue_size\n64\n-decode_segments\n" +
      std::to_string(std::min(platform::AvailableProcessorCount(), kMostDecodeSegments)) +
      "\n-fd\n3\n-i\nfd:\n"
      "-filter_complex\nshowspectrumpic=s=60x2205:legend=0:gray=1,format=gray\n"
      "-update\n1\n/proc/self/fd/5/1\\.bmp\n700\naudio of the odd file");
  EXPECT_TRUE(std::regex_match(arguments, expected)) << arguments;
}

// A check that starts while another's tool runs shares the processors with it: it decodes in a
// segment for each processor of its half (at least one, which FFmpeg takes as none), the first
// in one for each processor.
TEST_F(MeasureCutoffFrequencyTest, SharesTheProcessorsWithAToolThatRuns) {
  const std::string arguments = folder / "arguments-";
  const std::string started = folder / "first-started";
  // The first check's tool waits (5 s at most) for the second's to have started.
  UseTool(kStreamLine, "cutoff-1672.bmp",
          "name=$(cat <&3); printf '%s\\n' \"$@\" > '" + arguments +
              "'\"$name\"\n"
              "if [ \"$name\" = first ]; then\n"
              "  touch '" +
              started +
              "'\n"
              "  for i in $(seq 500); do [ -e '" +
              arguments +
              "second' ] && break; sleep 0.01; done\n"
              "fi");
  test::WriteTextFile(folder / "first.mp3", "first");
  test::WriteTextFile(folder / "second.mp3", "second");
  std::int32_t frequencies[2] = {0, 0};
  std::int32_t rates[2][2] = {};
  std::thread first([&] {
    frequencies[0] = MeasureCutoffFrequency(setup, folder / "first.mp3", rates[0][0], rates[0][1]);
  });
  for (int i = 0; i < 500 && !std::filesystem::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  frequencies[1] = MeasureCutoffFrequency(setup, folder / "second.mp3", rates[1][0], rates[1][1]);
  first.join();
  EXPECT_EQ(frequencies[0], 16720);
  EXPECT_EQ(frequencies[1], 16720);
  const int processors = platform::AvailableProcessorCount();
  const auto segments = [&](const std::string& name) {
    const std::string given = test::ReadTextFile(arguments + name);
    const std::string option = "-decode_segments\n";
    const std::size_t at = given.find(option);
    return at == std::string::npos
               ? std::string("none")
               : given.substr(at + option.size(),
                              given.find('\n', at + option.size()) - at - option.size());
  };
  EXPECT_EQ(segments("first"), std::to_string(std::min(processors, kMostDecodeSegments)));
  EXPECT_EQ(segments("second"), std::to_string(std::clamp(processors / 2, 1, kMostDecodeSegments)));
}

// FFmpeg's own variables would make it write a report file or change its log; the rest of the
// environment reaches the tool, with TMPDIR naming the work folder (the caller's in its place),
// where the tool can write.
TEST_F(MeasureCutoffFrequencyTest, LeavesFfmpegsOwnVariablesOutAndGivesItTheWorkFolder) {
  UseTool(kStreamLine, "cutoff-1672.bmp",
          "env > '" + folder / "environment" +
              "'; touch \"$TMPDIR/samples\" && ls -a \"$TMPDIR\" > '" + folder / "work-folder" +
              "'");
  const char* variables[] = {
      "FFREPORT",       "AV_LOG_FORCE_COLOR", "AV_LOG_FORCE_256COLOR", "AV_LOG_FORCE_NOCOLOR",
      "FFMPEG_DATADIR", "AVCONV_DATADIR",     "KELVANE_KEPT"};
  for (const char* name : variables) ::setenv(name, "1", 1);
  ::setenv("TMPDIR", "/elsewhere", 1);  // the fixture's folder is already held; TearDown unsets it
  EXPECT_EQ(Measure(input), 16720);
  for (const char* name : variables) ::unsetenv(name);
  const std::string environment = test::ReadTextFile(folder / "environment");
  EXPECT_NE(environment.find("\nKELVANE_KEPT=1\n"), std::string::npos);
  EXPECT_NE(environment.find("\nPATH="), std::string::npos);
  for (const std::string_view name : std::span(variables).first(6)) {
    EXPECT_EQ(environment.find(std::string(name) + "="), std::string::npos) << name;
  }
  EXPECT_NE(environment.find("TMPDIR=/proc/self/fd/5/.\n"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("TMPDIR=/elsewhere"), std::string::npos) << environment;
  EXPECT_EQ(test::ReadTextFile(folder / "work-folder"), ".\n..\n1.bmp\nsamples\n");
}

// What stands at the path is opened once, without blocking, and must be a regular file.
TEST_F(MeasureCutoffFrequencyTest, ReportsAnythingButARegularFileAsMissing) {
  UseTool(kStreamLine, "cutoff-1672.bmp");
  const std::string fifo = folder / "fifo.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // As a link to /dev/stderr would be when the error output is a pipe.
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(pipeEnds[0]),
                                  folder / "pipe.mp3");
  std::filesystem::create_symlink("/dev/zero", folder / "zero.mp3");
  std::filesystem::create_directory(folder / "folder.mp3");
  std::filesystem::create_symlink(input, folder / "link.mp3");
  for (const char* name : {"fifo.mp3", "pipe.mp3", "zero.mp3", "folder.mp3", "missing.mp3"}) {
    EXPECT_EQ(Measure(folder / name), error::kInputFileNotFound) << name;
  }
  EXPECT_EQ(Measure(folder / "link.mp3"), 16720);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

TEST_F(MeasureCutoffFrequencyTest, ScalesTheFrequencyToOtherSampleRates) {
  UseTool("  Stream #0:0: Audio: mp3, 48000 Hz, stereo, fltp, 192 kb/s", "no-cutoff.bmp");
  EXPECT_EQ(Measure(input), 24000);
  UseTool("  Stream #0:0: Audio: mp3, 22050 Hz, mono, fltp, 64 kb/s", "cutoff-1500.bmp");
  EXPECT_EQ(Measure(input), 7500);
  EXPECT_EQ(sampleRate, 22050);
}

TEST_F(MeasureCutoffFrequencyTest, GivesZeroWithoutAStreamLine) {
  UseTool("Input #0, mp3", "cutoff-1672.bmp");
  EXPECT_EQ(Measure(input), 0);
  EXPECT_EQ(sampleRate, -1);
  EXPECT_EQ(bitRate, -1);
}

TEST_F(MeasureCutoffFrequencyTest, ReportsAMissingInputWithoutStartingTheTool) {
  UseTool(kStreamLine, "cutoff-1672.bmp");
  EXPECT_EQ(Measure(folder / "missing.mp3"), error::kInputFileNotFound);
  ASSERT_EQ(::mkfifo((folder / "fifo.mp3").c_str(), 0600), 0);
  EXPECT_EQ(Measure(folder / "fifo.mp3"), error::kInputFileNotFound);
  EXPECT_EQ(Measure(folder.path()), error::kInputFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(folder / "arguments"));
  EXPECT_EQ(bitRate, -1);
  EXPECT_EQ(sampleRate, -1);
}

TEST_F(MeasureCutoffFrequencyTest, ReportsAWorkFolderThatCannotBeMade) {
  UseTool(kStreamLine, "cutoff-1672.bmp");
  // The held temporary folder is removed: nothing can be made in it any more.
  std::filesystem::remove(temporary);
  EXPECT_EQ(MeasureCutoffFrequency(setup, input, sampleRate, bitRate),
            error::kCreateTempFolderFailed);
}

TEST_F(MeasureCutoffFrequencyTest, ReportsAToolThatFailsOrWritesNoPicture) {
  UseTool(kStreamLine, "cutoff-1672.bmp", "exit 1");
  EXPECT_EQ(Measure(input), error::kInputFileError);
  EXPECT_EQ(bitRate, -1);
  UseTool(kStreamLine, "cutoff-1672.bmp", "kill -9 $$");
  EXPECT_EQ(Measure(input), error::kInputFileError);
  UseTool(kStreamLine, "");
  EXPECT_EQ(Measure(input), error::kGenerateSpectrumFailed);
  EXPECT_EQ(printed, "");
}

TEST_F(MeasureCutoffFrequencyTest, DescribesAToolThatCannotStart) {
  setup.toolPath = folder / "no-such-tool";
  EXPECT_EQ(Measure(input), error::kGenerateSpectrumFailed);
  EXPECT_EQ(printed, "System error: cannot start " + setup.toolPath +
                         ": No such file or directory\n   at Mp3Analyzer::GetFrequency(\"" + input +
                         "\")\n");
}

TEST_F(MeasureCutoffFrequencyTest, DescribesAStreamLineWithAShortHertzPiece) {
  UseTool("  Stream #0:0: Audio: mp3, 1 Hz, 128 kb/s", "cutoff-1672.bmp");
  EXPECT_EQ(Measure(input), error::kGenerateSpectrumFailed);
  EXPECT_TRUE(printed.starts_with("Out of range: the stream line piece \" 1 Hz\"")) << printed;
}

// A slow tool is waited for until it closes its error output; a picture it wrote counts only if
// it then exits without a failure (a tool that fails late may have drawn part of the audio), and
// a tool that goes on running after closing its output is not waited for without end.
TEST_F(MeasureCutoffFrequencyTest, WaitsForASlowToolAndThenChecksItsStatus) {
  const std::string copy = "cp '" + folder / "cutoff-1672.bmp" + "' \"$picture\"; ";
  const struct {
    const char* name;
    std::string script;
    std::int32_t expected;
  } cases[] = {
      {"succeeds late", "sleep 3.3; " + copy + "exit 0", 16720},
      {"fails late with a picture", "sleep 3.3; " + copy + "exit 1", error::kInputFileError},
      {"fails late without a picture", "sleep 3.3; exit 1", error::kInputFileError},
      {"succeeds late without a picture", "sleep 3.3; exit 0", error::kSpectrumFileNotFound},
      {"runs on after closing its output", "sleep 3.3; " + copy + "exec 2>&-; sleep 5; exit 1",
       16720},
  };
  for (const auto& tool : cases) {
    UseTool(kStreamLine, "", tool.script);
    EXPECT_EQ(Measure(input), tool.expected) << tool.name;
  }
}

TEST_F(MeasureCutoffFrequencyTest, ReadsAHugeErrorOutputWhole) {
  UseTool(kStreamLine, "cutoff-1672.bmp",
          "head -c 8000000 /dev/zero | tr '\\0' 'x' >&2; echo >&2; "
          "echo '  Stream #0:1: Audio: mp3, 32000 Hz, 96 kb/s' >&2");
  EXPECT_EQ(Measure(input), 16720);
  EXPECT_EQ(bitRate, 128);  // the first stream line counts
}

// 40 MB of errors and a failure at once: read as fast as written, the failure is seen within
// the wait and examined.
TEST_F(MeasureCutoffFrequencyTest, SeesAFailureAfterAFloodOfErrorsInTime) {
  UseTool(kStreamLine, "", "head -c 40000000 /dev/zero >&2; exit 1");
  EXPECT_EQ(Measure(input), error::kInputFileError);
}

}  // namespace
}  // namespace kelvane
