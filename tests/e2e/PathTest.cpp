/*
 * Checks that kelvane finds and reports files at awkward paths and in very large folders: names
 * that look like URLs, paths near or over the system's length limit, deep trees and ten thousand
 * files in one folder. Each test builds its tree in a scratch folder, runs the program and looks
 * for the file's exact report line. All but the last use the real genuine-128.mp3, whose line ends
 * in 128,16760,128,True.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <sstream>

#include "tests/e2e/Kelvane.h"
#include "tests/support/Bitmap.h"

namespace kelvane {
namespace {

// The path is given relative to the working folder, so it begins with "file:" when the program
// gets it; an absolute path would hide that.
TEST(Paths, AFileNamedLikeAUrlIsReadAsAFile) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  std::filesystem::create_directory(folder / "file:x");
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / "file:x/file:y.mp3");
  const test::RunResult result = kelvane.Run({"file:x/file:y.mp3"}, {.folder = folder.path()});
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"file:x/file:y.mp3\",128,16760,128,True\n");
}

TEST(Paths, APathOfFourThousandCharacters) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  std::string path = folder.path();
  // Each folder adds 200 letters and a slash, 201 characters, so the path stays below 3900 and
  // leaves room for the file's name.
  while (path.size() + 201 < 3900) {
    path += std::string(200, 'd') + "/";
    std::filesystem::create_directory(path);
  }
  // Fills up to exactly 4000, less 4 for the extension: a path of 3800 gets 196 letters.
  path += std::string(4000 - path.size() - 4, 'f') + ".mp3";
  ASSERT_EQ(path.size(), 4000U);
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), path);
  const test::RunResult single = kelvane.Run({path});
  EXPECT_EQ(single.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"" + path + "\",128,16760,128,True\n");
  const test::RunResult batch = kelvane.Run({folder.path()});
  EXPECT_NE(batch.output.find("\"" + path + "\",128,16760,128,True\n"), std::string::npos);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

TEST(Paths, ATreeAHundredLevelsDeep) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  std::string deep = folder.path();
  // Appends straight to the scratch folder's path, which therefore has to end in a slash.
  for (int level = 0; level < 100; ++level) deep += "l" + std::to_string(level) + "/";
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), deep + "deep.mp3");
  const test::RunResult result = kelvane.Run({folder.path()});
  EXPECT_NE(result.output.find("\"" + deep + "deep.mp3\",128,16760,128,True\n"), std::string::npos);
  EXPECT_EQ(result.status, 0);
}

// A tree whose paths are longer than the system opens at once: made, walked, checked and
// removed a folder at a time.
TEST(Paths, ATreeDeeperThanTheLongestPath) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  const std::string level(200, 'd');
  int parent = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string deep = folder.path();
  for (int i = 0; i < 30; ++i) {
    // Each call names one level relative to an open folder, so no single path passed to the system
    // is too long. Thirty levels of 201 characters come to 6030, beyond Linux's PATH_MAX of 4096.
    ASSERT_EQ(::mkdirat(parent, level.c_str(), 0755), 0);
    const int child = ::openat(parent, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(parent);
    parent = child;
    deep += level + "/";
  }
  ASSERT_GT(deep.size(), std::size_t{PATH_MAX});
  const std::string audio = test::ReadTextFile(test::Fixture("genuine-128.mp3"));
  const int file = ::openat(parent, "deep.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::write(file, audio.data(), audio.size()), static_cast<ssize_t>(audio.size()));
  ::close(file);
  ::close(parent);
  const test::RunResult result = kelvane.Run({folder.path()});
  EXPECT_NE(result.output.find("\"" + deep + "deep.mp3\",128,16760,128,True\n"), std::string::npos)
      << result.error;
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(test::Run({"/bin/rm", "-rf", folder / level}).status, 0);
}

// Ten thousand files, checked by a stand-in tool that answers at once.
TEST(Paths, AFolderOfTenThousandFiles) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  test::WriteTextFile(folder / "picture.bmp", test::Bitmap::EncodedCutoffAt(1600));
  // The script reports a 128 kb/s stream on standard error and copies a ready bitmap to the place
  // where the picture is expected, so no audio is decoded.
  kelvane.PlaceTool("echo '  Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s' >&2; cp '" +
                    folder / "picture.bmp" + "' \"$picture\"");
  std::filesystem::create_directory(folder / "many");
  test::WriteTextFile(folder / "many/0.mp3", "audio");
  // Hard links give 9999 further names for the one small file without writing its content again.
  for (int i = 1; i < 10000; ++i) {
    std::filesystem::create_hard_link(folder / "many/0.mp3",
                                      folder / ("many/" + std::to_string(i) + ".mp3"));
  }
  const test::RunResult result = kelvane.Run({folder / "many"});
  EXPECT_TRUE(result.output.starts_with("Count: 10000\n\n")) << result.output.substr(0, 100);
  // One line for each file and five others, among them the count, the blank line after it and the
  // totals.
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 10000 + 5);
  EXPECT_NE(result.output.find("\nFake: 0, Fail: 0, Elapsed: "), std::string::npos);
  // 10000 files: field A holds 1023.
  EXPECT_EQ(result.error, "ResultCode: 2146435072 (0x7FF00000)\n");
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

}  // namespace
}  // namespace kelvane
