/*
 * Runs the program on damaged, odd, very long and vanishing files and compares the text it
 * reports. One table of fixtures and expected values drives two passes, each file alone and then
 * all of them copied into one folder, so a file must get the same values either way. The remaining
 * tests cover an hour of audio and files that change during a run. Each test ends by checking that
 * nothing is left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/e2e/Kelvane.h"
#include "tests/support/Bitmap.h"

namespace kelvane {
namespace {

// Damaged or unusual files: each gives its error code or a sound result, alone and in a batch.
struct BadFile {
  std::string fixture;
  std::string values;  // the report line after the quoted path
};

// Six of these eleven rows hold the code -4 and none ends in False. The summary expected by the
// folder test, 0 fake and 6 failed, rests on that, so a new row may change it too.
const BadFile kBadFiles[] = {
    {"empty.mp3", "-1,-4,-1,null"},           {"few-bytes.mp3", "-1,-4,-1,null"},
    {"random.mp3", "-1,-4,-1,null"},          {"text.mp3", "-1,-4,-1,null"},
    {"wave-inside.mp3", "-1,-4,-1,null"},     {"cut-mid-frame.mp3", "128,16760,128,True"},
    {"huge-id3v2.mp3", "128,16760,128,True"}, {"id3v2-malformed.mp3", "128,16760,128,True"},
    {"id3v2-too-long.mp3", "-1,-4,-1,null"},  {"id3v1-only.mp3", "128,16760,128,True"},
    {"cover-art.mp3", "128,16760,128,True"},
};

class BadInputTest : public testing::TestWithParam<BadFile> {};

TEST_P(BadInputTest, GivesItsCodeOrASoundResultAlone) {
  test::Kelvane kelvane;
  const std::string path = test::Fixture(GetParam().fixture);
  const test::RunResult result = kelvane.Run({path});
  EXPECT_EQ(result.output, "Path,BitRate,Frequency,RealRate,Matched\n\"" + path + "\"," +
                               GetParam().values + "\n");
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& file) {
                           // GoogleTest wants letters, digits and underscores in a test name, so a
                           // file name with its points and hyphens cannot serve as it stands.
                           return test::FixtureTestName(file.param.fixture);
                         });

TEST(BadInputBatch, ChecksEveryOtherFileOfTheFolder) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  std::vector<std::string> expected;
  for (const BadFile& file : kBadFiles) {
    std::filesystem::copy_file(test::Fixture(file.fixture), folder / file.fixture);
    expected.push_back("\"" + folder / file.fixture + "\"," + file.values);
  }
  // The table's order is not the order of the report, so both sides are sorted before they are
  // compared.
  std::sort(expected.begin(), expected.end());
  const test::RunResult result = kelvane.Run({folder.path()});
  std::vector<std::string> lines;
  std::istringstream output(result.output);
  for (std::string line; std::getline(output, line);) {
    // Report lines open with the quoted path; the count, header, blank and summary lines do not,
    // and drop out here.
    if (line.starts_with('"')) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);
  EXPECT_NE(result.output.find("\nFake: 0, Fail: 6, Elapsed: "), std::string::npos);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// An hour of audio: the tool runs past the 3000 ms wait, and the check waits for it.
TEST(BadInputLong, ChecksAnHourLongFile) {
  test::Kelvane kelvane;
  const std::string path = test::Fixture("hour-128.mp3");
  const test::RunResult result = kelvane.Run({path});
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"" + path + "\",128,16730,128,True\n");
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// The first check's tool removes the second file and puts a folder in place of the third, as
// if they changed between the walk and their checks. One processor: one check at a time.
TEST(BadInputRace, AFileThatGoesOrChangesBeforeItsCheckIsReportedMissing) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "needs taskset";
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  test::Bitmap picture = test::Bitmap::Filled(60, 2205, 255);
  // At 44100 Hz the 2205 rows span 22050 Hz, 10 Hz each, so an edge at row 1600 gives the 16000
  // expected below.
  picture.Darken(1600, 60, 0);
  test::WriteTextFile(folder / "picture.bmp", picture.Encode());
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) test::WriteTextFile(folder / name, "audio");
  // The stream line on stderr supplies the 128 of the first file's report line. Were the tool to
  // run again, rm would fail on the folder 3.mp3 and the && would skip mkdir.
  kelvane.PlaceTool("rm -f '" + folder / "2.mp3" + "'; rm -f '" + folder / "3.mp3" +
                    "' && mkdir '" + folder / "3.mp3" +
                    "'\necho '  Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s' >&2\n"
                    "cp '" +
                    folder / "picture.bmp" + "' \"$picture\"");
  const test::RunResult result = test::Run({"/usr/bin/taskset", "-c", "0", KELVANE_EXECUTABLE,
                                            folder / "1.mp3", folder / "2.mp3", folder / "3.mp3"},
                                           {.environment = kelvane.Environment()});
  EXPECT_NE(result.output.find("\"" + folder / "1.mp3" + "\",128,16000,128,True\n"),
            std::string::npos)
      << result.output;
  // A file that is gone and a folder in a file's place get the same line, with -1 and not the -4
  // of unreadable audio.
  EXPECT_NE(result.output.find("\"" + folder / "2.mp3" + "\",-1,-1,-1,null\n"), std::string::npos);
  EXPECT_NE(result.output.find("\"" + folder / "3.mp3" + "\",-1,-1,-1,null\n"), std::string::npos);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

}  // namespace
}  // namespace kelvane
