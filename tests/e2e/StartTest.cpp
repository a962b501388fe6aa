/*
 * Runs the built program end to end and compares exit status, standard output and standard error
 * with exact text, for a start without arguments, for the version switch, and for a tool whose
 * permissions are too loose. Each test makes its own test::Kelvane and inspects the files under
 * its temporary folder. Several tests depend on order: a first version query puts the tool and its
 * version cache in place, and only then can the test alter them and run again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// The usage text as its users know it, misspellings and the two zero-width spaces included.
std::string UsageLines() {
  std::string lines = R"([Usage]
Single file : Kelvane <mp3 filepath>
Multi-files : Kelvane <first mp3 file> <second mp3 file> <third mp3 file> ...
All files   : Kelvane <folder>
Show Version: Kelvane -v (or --version)

[Output]
Path        : Path of mp3 file.
BitRate     : Bitrate in kbps, record in ID3 tag.
RealRate    : Bitrate in kbps, measured by Kelvane.
Matched     : BitRate is matched* to RealRate or not. 'null' means process failed.
* Even if the values )";
  // Escapes are not processed inside a raw string, so the two invisible characters come from an
  // ordinary literal between the two raw ones.
  lines += "\u200B\u200B";
  lines +=
      R"(are not exactly the same, they are considered to be matched if the error is within a certain range.

[Returns]
The highest 2-bit represent the mode.
00  : Single file mode, 10-bit means process success(0) or failed(1), 10-bit means BitRate, 10-bit means RealRate.
01  : All files mode, 10-bit means number of input file(0 to 1000, 1024 means > 1000), 10-bit means number of fake (unmatched) file, 10-bit means number of failures.
10  : Multi-files mode, the detail is same as all files mode.
11  : This is an error code.

e.g., return 1598040104 (0x5F402828)
=> 01 0111110100 0000001010 0000101000
=> mode    = 500       = 10       = 40
1. Mode is 'All files mode'
2. Input 500 files
3. Find 10 fake files (which RealRate doesn't matech to BitRate)
4. 40 files process failed
5. 500 - 10 - 40 = 450 files have correct BitRate

[Error Codes]
-1      : Input file not found.
-2      : Create temp folder failed.
-3      : Generate spectrum failed.
-4      : Input file error.
-5      : Convert spectrum failed.
-1024   : Analyze spectrum failed.
-1025   : Spectrum file not found.
-1026   : Incorrect spectrum image type.
-1027   : Incorrect spectrum pixel format.
-2048   : Frequency too low.
-2049   : Frequency too high.
)";
  std::string crLf;
  // The program writes this text with CR LF line ends, so "a\nb" has to become "a\r\nb" here. Both
  // branches build a std::string to give the conditional one type; bytes of multi-byte characters
  // pass through unchanged.
  for (const char c : lines) crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crLf;
}

TEST(Start, WithoutArgumentsWritesTheUsageTextAndAnEmptyLine) {
  test::Kelvane kelvane;
  const test::RunResult result = kelvane.Run({});
  EXPECT_EQ(result.status, 0);
  // The text already ends in CR LF and the empty line is a bare LF, so the output must end in
  // "\r\n\n".
  EXPECT_EQ(result.output, UsageLines() + "\n");
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(kelvane.Leftovers().empty());
  EXPECT_FALSE(std::filesystem::exists(kelvane.temporary / "Quillfen")) << "usage placed the tool";
}

TEST(Start, TheVersionSwitchInAnyCaseShowsBothVersions) {
  test::Kelvane kelvane;
  // All spellings share one temporary folder: the first query has to place the tool, the later
  // ones find it and its cache there.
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

  // With the cache gone the program must ask the tool again, and write the answer back for later
  // queries.
  std::filesystem::remove(folder + "ffmpeg.ver");
  EXPECT_EQ(kelvane.Run({"-v"}).output, "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION "\n");
  EXPECT_EQ(test::ReadTextFile(folder + "ffmpeg.ver"), KELVANE_FFMPEG_VERSION);
}

TEST(Start, RefusesAToolOthersCouldHaveChanged) {
  test::Kelvane kelvane;
  // This run puts the tool in place, so that there is a file whose mode can be loosened.
  kelvane.Run({"-v"});
  const std::string tool = kelvane.temporary / "Quillfen/ffmpeg/ffmpeg";
  ::chmod(tool.c_str(), 0777);
  const test::RunResult result = kelvane.Run({"-v"});
  EXPECT_EQ(result.status, 2);
  // The program's own version is printed before the tool is examined, so that line appears even
  // though the run fails.
  EXPECT_EQ(result.output, "Kelvane: v1.0.0.0\n");
  EXPECT_EQ(result.error, "kelvane: refusing to use " + tool +
                              ": other users can write to it; set TMPDIR to a private folder\n");
  // A check of a single file is refused before it prints anything, even the column header.
  const test::RunResult check = kelvane.Run({test::Fixture("genuine-128.mp3")});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.output, "");
}

TEST(Start, AFolderNamedLikeTheSwitchIsNotChecked) {
  test::Kelvane kelvane;
  test::ScratchFolder here;
  // The argument now matches an existing folder as well as the switch, and the switch has to win.
  std::filesystem::create_directory(here / "-v");
  const test::RunResult result = kelvane.Run({"-v"}, {.folder = here.path()});
  EXPECT_TRUE(result.output.starts_with("Kelvane: v")) << result.output;
}

}  // namespace
}  // namespace kelvane
