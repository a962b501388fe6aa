/*
 * Starts several Kelvane processes at once on one shared temporary folder and checks that they
 * don't disturb each other. Each test launches its processes first and collects their results
 * afterwards, so the runs can overlap. It then compares the reports and checks that nothing is
 * left over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// Sorting makes two reports comparable when their lines come out in a different order; repeated
// lines are kept, so a line missing from one report still shows.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = test::Lines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Eight programs start together on a temporary folder that has no tool yet: all of them may
// write the tool, none may see it half-written.
TEST(Concurrency, EightProgramsOnAFreshTemporaryFolderAllCheckRight) {
  test::Kelvane kelvane;
  const std::string file = test::Fixture("genuine-128.mp3");
  std::vector<std::unique_ptr<test::Started>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(
        std::make_unique<test::Started>(std::vector<std::string>{KELVANE_EXECUTABLE, file},
                                        test::RunOptions{.environment = kelvane.Environment()}));
  }
  // Finishing starts only after all eight are launched; a Finish() in the loop above would make
  // them run one after another.
  for (auto& run : runs) {
    const test::RunResult result = run->Finish();
    EXPECT_EQ(result.output,
              "Path,BitRate,Frequency,RealRate,Matched\n\"" + file + "\",128,16760,128,True\n");
    EXPECT_EQ(result.status, 0) << result.error;
  }
  EXPECT_TRUE(kelvane.Leftovers().empty());
  // The whole listing is compared, so a partly written file under another name would fail here.
  EXPECT_EQ(test::FolderEntries(kelvane.temporary / "Quillfen/ffmpeg"),
            (std::vector<std::string>{"ffmpeg", "ffmpeg.stamp", "ffmpeg.ver"}));
  EXPECT_EQ(kelvane.Run({"-v"}).output, "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION "\n");
}

TEST(Concurrency, TwoBatchesOverOneFolderGiveTheSameLines) {
  test::Kelvane kelvane;
  test::ScratchFolder music;
  for (int i = 0; i < 6; ++i) {
    // Odd i takes the fake, so 1, 3 and 5 are fakes and 0, 2 and 4 genuine: the three ",False"
    // lines counted below.
    std::filesystem::copy_file(test::Fixture(i % 2 ? "fake-320.mp3" : "genuine-192.mp3"),
                               music / (std::to_string(i) + ".mp3"));
  }
  const test::RunOptions options{.environment = kelvane.Environment()};
  test::Started first({KELVANE_EXECUTABLE, music.path()}, options);
  test::Started second({KELVANE_EXECUTABLE, music.path()}, options);
  const test::RunResult one = first.Finish();
  const test::RunResult two = second.Finish();
  std::vector<std::string> linesOne = SortedLines(one.output);
  std::vector<std::string> linesTwo = SortedLines(two.output);
  // Everything but the elapsed time is the same.
  std::erase_if(linesOne, [](const std::string& line) { return line.starts_with("Fake: "); });
  std::erase_if(linesTwo, [](const std::string& line) { return line.starts_with("Fake: "); });
  EXPECT_EQ(linesOne, linesTwo);
  EXPECT_EQ(std::count_if(linesOne.begin(), linesOne.end(),
                          [](const std::string& line) { return line.ends_with(",False"); }),
            3);
  EXPECT_EQ(one.error, "ResultCode: 1080036352 (0x40600C00)\n");
  EXPECT_EQ(two.error, one.error);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

}  // namespace
}  // namespace kelvane
