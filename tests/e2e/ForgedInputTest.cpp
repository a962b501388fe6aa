#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// The report values of a file checked alone: what follows its quoted path.
std::string ValuesOf(const test::RunResult& result, const std::string& path) {
  const std::string quoted = "\"" + path + "\",";
  const std::size_t start = result.output.find(quoted);
  if (start == std::string::npos) return "no line for " + path + " in:\n" + result.output;
  const std::size_t values = start + quoted.size();
  return result.output.substr(values, result.output.find('\n', values) - values);
}

// A 320 kbit/s file made from a 128 kbit/s one, with tags that each try to place a stream line
// claiming 128 kbit/s in FFmpeg's log. None of them changes the verdict on the audio.
class ForgedTagTest : public testing::TestWithParam<std::string> {};

TEST_P(ForgedTagTest, GivesTheVerdictOfTheAudio) {
  test::Kelvane kelvane;
  const std::string forged = test::Fixture(GetParam() + ".mp3");
  const std::string untagged = test::Fixture("fake-320.mp3");
  EXPECT_EQ(ValuesOf(kelvane.Run({untagged}), untagged), "320,16760,128,False");
  EXPECT_EQ(ValuesOf(kelvane.Run({forged}), forged), "320,16760,128,False");
}

INSTANTIATE_TEST_SUITE_P(Tags, ForgedTagTest,
                         testing::Values("forged-txxx-v23", "forged-txxx-v24", "forged-txx-v22",
                                         "forged-chapter", "forged-title", "forged-comment",
                                         "forged-picture-type", "forged-unreadable-value"),
                         [](const testing::TestParamInfo<std::string>& file) {
                           return test::FixtureTestName(file.param);
                         });

// Folder and file names that together spell a stream line: the tool never sees them.
TEST(ForgedName, ANameSpellingAStreamLineChangesNothing) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  // The slash of "kb/s" joins the folder's name to the file's.
  const std::string inner = folder / "x\n  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb";
  std::filesystem::create_directory(inner);
  const std::string path = inner + "/s\n.mp3";
  std::filesystem::copy_file(test::Fixture("fake-320.mp3"), path);
  EXPECT_EQ(ValuesOf(kelvane.Run({path}), path), "320,16760,128,False");
  EXPECT_EQ(ValuesOf(kelvane.Run({folder.path()}), path), "320,16760,128,False");
}

// Pipes and devices under an MP3 name are not files: nothing blocks on them, and the files
// beside them are checked.
TEST(ForgedInput, PipesAndDevicesAreReportedMissing) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo.mp3").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero.mp3");
  std::filesystem::create_symlink("/dev/tty", folder / "tty.mp3");
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / "genuine.mp3");
  const test::RunResult result = kelvane.Run(
      {folder / "fifo.mp3", folder / "zero.mp3", folder / "tty.mp3", folder / "genuine.mp3"});
  for (const char* name : {"fifo.mp3", "zero.mp3", "tty.mp3"}) {
    EXPECT_EQ(ValuesOf(result, folder / name), "-1,-1,-1,null") << name;
  }
  EXPECT_EQ(ValuesOf(result, folder / "genuine.mp3"), "128,16760,128,True");
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// FFmpeg's own variables in the user's environment change neither the report nor the folder.
TEST(ForgedInput, FfmpegsVariablesAreNotPassedOn) {
  test::Kelvane kelvane;
  test::ScratchFolder here;
  const std::string file = test::Fixture("genuine-128.mp3");
  const test::RunResult result = kelvane.Run(
      {file}, {.environment = {"FFREPORT=1", "AV_LOG_FORCE_COLOR=1"}, .folder = here.path()});
  EXPECT_EQ(ValuesOf(result, file), "128,16760,128,True");
  EXPECT_TRUE(test::FolderEntries(here.path()).empty());
}

// The picture is written where the check reads it, whatever its folder's name holds.
TEST(ForgedInput, APercentSignInTheTemporaryFolder) {
  test::ScratchFolder base;
  const std::string temporary = base / "a%d%s%%/";
  std::filesystem::create_directory(temporary);
  ::chmod(temporary.c_str(), 0700);
  const std::string file = test::Fixture("genuine-128.mp3");
  const test::RunResult result =
      test::Run({KELVANE_EXECUTABLE, file}, {.environment = {"TMPDIR=" + temporary}});
  EXPECT_EQ(ValuesOf(result, file), "128,16760,128,True");
  EXPECT_EQ(test::FolderEntries(temporary), std::vector<std::string>{"Quillfen"});
}

// Layer II audio named .mp3 is measured as FFmpeg measures it.
TEST(ForgedInput, LayerTwoAudioIsMeasured) {
  test::Kelvane kelvane;
  const std::string file = test::Fixture("layer2-192.mp3");
  EXPECT_EQ(ValuesOf(kelvane.Run({file}), file), "192,18150,192,True");
}

// A tool that another build of Kelvane wrote is replaced, with its cache; one placed by hand is
// used as it is.
TEST(ForgedInput, AToolOfAnotherBuildIsReplaced) {
  test::Kelvane kelvane;
  kelvane.PlaceTool("echo 'ffmpeg version 0.1'");
  const std::string folder = kelvane.temporary / "Quillfen/ffmpeg/";
  EXPECT_EQ(kelvane.Run({"-v"}).output, "Kelvane: v1.0.0.0\nFFmpeg: v0.1\n");
  test::WriteTextFile(folder + "ffmpeg.stamp", "an older build");
  ::chmod((folder + "ffmpeg.stamp").c_str(), 0600);
  EXPECT_EQ(kelvane.Run({"-v"}).output, "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION "\n");
  EXPECT_NE(test::ReadTextFile(folder + "ffmpeg.stamp"), "an older build");
  const std::string file = test::Fixture("genuine-128.mp3");
  EXPECT_EQ(ValuesOf(kelvane.Run({file}), file), "128,16760,128,True");
}

}  // namespace
}  // namespace kelvane
