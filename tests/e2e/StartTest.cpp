#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "frontend/UsageText.h"
#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

TEST(Start, WithoutArgumentsWritesTheUsageTextAndAnEmptyLine) {
  test::Kelvane kelvane;
  const test::RunResult result = kelvane.Run({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, std::string(kUsageText) + "\n");
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(kelvane.Leftovers().empty());
  EXPECT_FALSE(std::filesystem::exists(kelvane.temporary / "Quillfen")) << "usage placed the tool";
}

TEST(Start, TheVersionSwitchInAnyCaseShowsBothVersions) {
  test::Kelvane kelvane;
  for (const char* flag : {"-v", "--version", "-V", "--VERSION", "--Version"}) {
    const test::RunResult result = kelvane.Run({flag});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.output, "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION "\n") << flag;
    EXPECT_EQ(result.error, "") << flag;
  }
}

TEST(Start, FirstVersionQueryPlacesTheToolAndLaterOnesReadTheCache) {
  test::Kelvane kelvane;
  const std::string folder = kelvane.temporary / "Quillfen/ffmpeg/";
  kelvane.Run({"-v"});
  EXPECT_EQ(test::FolderEntries(folder),
            (std::vector<std::string>{"ffmpeg", "ffmpeg.stamp", "ffmpeg.ver"}));
  EXPECT_EQ(test::ReadTextFile(folder + "ffmpeg.ver"), KELVANE_FFMPEG_VERSION);

  // A cache that says otherwise is believed: the tool is not asked again.
  test::WriteTextFile(folder + "ffmpeg.ver", "v0.0.1");
  ::chmod((folder + "ffmpeg.ver").c_str(), 0600);
  EXPECT_EQ(kelvane.Run({"-v"}).output, "Kelvane: v1.0.0.0\nFFmpeg: v0.0.1\n");

  std::filesystem::remove(folder + "ffmpeg.ver");
  EXPECT_EQ(kelvane.Run({"-v"}).output, "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION "\n");
  EXPECT_EQ(test::ReadTextFile(folder + "ffmpeg.ver"), KELVANE_FFMPEG_VERSION);
}

TEST(Start, RefusesAToolOthersCouldHaveChanged) {
  test::Kelvane kelvane;
  kelvane.Run({"-v"});
  const std::string tool = kelvane.temporary / "Quillfen/ffmpeg/ffmpeg";
  ::chmod(tool.c_str(), 0777);
  const test::RunResult result = kelvane.Run({"-v"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "Kelvane: v1.0.0.0\n");
  EXPECT_EQ(result.error, "kelvane: refusing to use " + tool +
                              ": other users can write to it; set TMPDIR to a private folder\n");
  const test::RunResult check = kelvane.Run({test::Fixture("genuine-128.mp3")});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.output, "");
}

TEST(Start, AFolderNamedLikeTheSwitchIsNotChecked) {
  test::Kelvane kelvane;
  test::ScratchFolder here;
  std::filesystem::create_directory(here / "-v");
  const test::RunResult result = kelvane.Run({"-v"}, {.folder = here.path()});
  EXPECT_TRUE(result.output.starts_with("Kelvane: v")) << result.output;
}

}  // namespace
}  // namespace kelvane
