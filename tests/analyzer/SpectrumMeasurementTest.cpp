#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "analyzer/ErrorCodes.h"
#include "analyzer/SpectrumMeasurement.h"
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
    std::filesystem::create_directory(temporary);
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
    if (!picture.empty()) body += "cp '" + folder / picture + "' \"$6\"\n";
    test::WriteTextFile(setup.tool, test::StandInScript(body + tail), true);
  }

  std::int32_t Measure(const std::string& path) {
    testing::internal::CaptureStdout();
    const std::int32_t frequency = MeasureCutoffFrequency(setup, path, sampleRate, bitRate);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(test::FolderEntries(temporary).empty()) << "a work folder was left";
    return frequency;
  }

  test::ScratchFolder folder;
  const std::string temporary = folder / "tmp/";
  const std::string input = folder / "song.mp3";
  MeasurementSetup setup{folder / "ffmpeg", temporary};
  std::int32_t sampleRate = 0;
  std::int32_t bitRate = 0;
  std::string printed;
};

TEST_F(MeasureCutoffFrequencyTest, ConvertsTheCutoffRowToHertz) {
  UseTool(kStreamLine, "cutoff-1672.bmp");
  EXPECT_EQ(Measure(input), 16720);
  EXPECT_EQ(sampleRate, 44100);
  EXPECT_EQ(bitRate, 128);
  EXPECT_EQ(printed, "");
}

TEST_F(MeasureCutoffFrequencyTest, PassesTheInputAsAFileUrlAndThePictureInAPrivateFolder) {
  UseTool(kStreamLine, "cutoff-1672.bmp",
          "stat -c %a \"$(dirname \"$6\")\" >> '" + folder / "arguments" + "'; cat >> '" +
              folder / "arguments" + "'");
  const std::string odd = folder / "pipe:0 \"a\",b.mp3";
  test::WriteTextFile(odd, "audio");
  Measure(odd);
  const std::string arguments = test::ReadTextFile(folder / "arguments");
  const std::regex expected(
      "-y\n-i\nfile:" + std::regex_replace(odd, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      "\n-filter_complex\nshowspectrumpic=s=60x2205:legend=0,format=gray\n" + temporary +
      "kel_[a-z0-5]{8}\\.[a-z0-5]{3}/1\\.bmp\n700\n");
  EXPECT_TRUE(std::regex_match(arguments, expected)) << arguments;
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
  setup.temporaryFolder = folder / "no/such/folder/";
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
  setup.tool = folder / "no-such-tool";
  EXPECT_EQ(Measure(input), error::kGenerateSpectrumFailed);
  EXPECT_EQ(printed, "System error: cannot start " + setup.tool +
                         ": No such file or directory\n   at Mp3Analyzer::GetFrequency(\"" + input +
                         "\")\n");
}

TEST_F(MeasureCutoffFrequencyTest, DescribesAStreamLineWithAShortHertzPiece) {
  UseTool("  Stream #0:0: Audio: mp3, 1 Hz, 128 kb/s", "cutoff-1672.bmp");
  EXPECT_EQ(Measure(input), error::kGenerateSpectrumFailed);
  EXPECT_TRUE(printed.starts_with("Out of range: the stream line piece \" 1 Hz\"")) << printed;
}

TEST_F(MeasureCutoffFrequencyTest, WaitsForASlowToolWithoutCheckingItsStatus) {
  UseTool(kStreamLine, "", "sleep 3.3; cp '" + folder / "cutoff-1672.bmp" + "' \"$6\"; exit 1");
  EXPECT_EQ(Measure(input), 16720);
  UseTool(kStreamLine, "", "sleep 3.3; exit 1");
  EXPECT_EQ(Measure(input), error::kSpectrumFileNotFound);
}

TEST_F(MeasureCutoffFrequencyTest, ReadsAHugeErrorOutputWhole) {
  UseTool(kStreamLine, "cutoff-1672.bmp",
          "head -c 8000000 /dev/zero | tr '\\0' 'x' >&2; echo >&2; "
          "echo '  Stream #0:1: Audio: mp3, 32000 Hz, 96 kb/s' >&2");
  EXPECT_EQ(Measure(input), 16720);
  EXPECT_EQ(bitRate, 128);  // the first stream line counts
}

}  // namespace
}  // namespace kelvane
