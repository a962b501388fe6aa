/*
 * Runs kelvane on one file at a time and compares the whole report: header and CSV line on
 * standard output, result code on standard error, and exit status. A table of fixtures covers
 * genuine, fake, silent and unreadable input, and a second one covers odd file names. The
 * remaining tests look at how the program treats its surroundings: a terminal, a named pipe, the
 * input of a calling loop and a long file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

struct FileCase {
  std::string fixture;
  std::string values;  // the report line after the quoted path
  // 0 for a True verdict, 1 for False and 2 for null.
  int status;
  std::string resultCode;
};

class SingleFileCheckTest : public testing::TestWithParam<FileCase> {};

// Both streams are compared whole, so any extra warning or progress line fails the test.
TEST_P(SingleFileCheckTest, WritesTheHeaderTheLineAndTheResultCode) {
  const FileCase& c = GetParam();
  test::Kelvane kelvane;
  const std::string path = test::Fixture(c.fixture);
  const test::RunResult result = kelvane.Run({path});
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"" + path + "\"," + c.values + "\n");
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.error, "ResultCode: " + c.resultCode + "\n");
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// With a verdict the result code is the declared rate times 1024 plus the estimate: 128 * 1024 +
// 128 = 131200. A False verdict adds 1048576, so fake-320.mp3 gives 1048576 + 327680 + 128 =
// 1376384. Without a verdict it is the negative code itself, with its 32-bit two's complement in
// hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Files, SingleFileCheckTest,
    testing::Values(
        FileCase{"genuine-128.mp3", "128,16760,128,True", 0, "131200 (0x00020080)"},
        FileCase{"genuine-192.mp3", "192,18840,192,True", 0, "196800 (0x000300C0)"},
        FileCase{"genuine-320.mp3", "320,20220,320,True", 0, "328000 (0x00050140)"},
        FileCase{"genuine-64.mp3", "64,10976,64,True", 0, "65600 (0x00010040)"},
        // The fixed bands misjudge some genuine files at other sample rates.
        FileCase{"genuine-22k-64.mp3", "64,10100,56,False", 1, "1114168 (0x00110038)"},
        FileCase{"genuine-48k-192.mp3", "192,19004,256,False", 1, "1245440 (0x00130100)"},
        FileCase{"genuine-32k-128.mp3", "128,15332,96,False", 1, "1179744 (0x00120060)"},
        FileCase{"fake-320.mp3", "320,16760,128,False", 1, "1376384 (0x00150080)"},
        FileCase{"silent-128.mp3", "128,0,-2048,null", 2, "-2048 (0xFFFFF800)"},
        FileCase{"missing.mp3", "-1,-1,-1,null", 2, "-1 (0xFFFFFFFF)"},
        FileCase{"empty.mp3", "-1,-4,-1,null", 2, "-4 (0xFFFFFFFC)"},
        FileCase{"text.mp3", "-1,-4,-1,null", 2, "-4 (0xFFFFFFFC)"},
        FileCase{"random.mp3", "-1,-4,-1,null", 2, "-4 (0xFFFFFFFC)"}),
    [](const testing::TestParamInfo<FileCase>& param) {
      return test::FixtureTestName(param.param.fixture);
    });

class OddNameTest : public testing::TestWithParam<std::string> {};

// Runs inside the scratch folder and passes the bare name, so that a leading dash or a prefix such
// as "pipe:" reaches the program as the start of its argument.
TEST_P(OddNameTest, ChecksTheFileTheNameNamesAndQuotesItUnchanged) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  const std::string name = GetParam();
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / name);
  const test::RunResult result = kelvane.Run({name}, {.folder = folder.path()});
  // In the CSV field a double quote is written twice; every other byte as it is.
  std::string field;
  // The name say "hi".mp3 is thus expected as say ""hi"".mp3, within the field's own quotes.
  for (const char c : name) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"" + field + "\",128,16760,128,True\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, OddNameTest,
                         testing::Values("with space.mp3", "a,b.mp3", "say \"hi\".mp3", "-dash.mp3",
                                         "Ærøskøbing – ü.mp3", "pipe:0.mp3", "concat:a|b.mp3",
                                         "line\nbreak.mp3", "\xff\xfe invalid.mp3"),
                         [](const testing::TestParamInfo<std::string>& name) {
                           return test::TestName(name.param);
                         });

// On a terminal the control characters of a name are shown as escapes: a name cannot set the
// window title or clear the screen. Into a pipe the bytes are written as they are.
TEST(SingleFileCheck, ANameCannotDriveTheTerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "needs script for a terminal";
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  const std::string name = "\x1b]0;owned\a\x1b[2J.mp3";
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / name);
  // The shell's printf turns the octal escapes back into control bytes, so the command text itself
  // is printable and the program still gets the real name.
  const std::string command =
      "'" + std::string(KELVANE_EXECUTABLE) + "' \"$(printf '" + "\\033]0;owned\\a\\033[2J.mp3')\"";
  // script runs the command on a pseudo-terminal, which makes the program's output a terminal; its
  // own record goes to /dev/null.
  const test::RunResult onTerminal =
      test::Run({"/usr/bin/script", "-q", "-e", "-c", command, "/dev/null"},
                {.environment = kelvane.Environment(), .folder = folder.path()});
  EXPECT_NE(onTerminal.output.find("\"\\033]0;owned\\a\\033[2J.mp3\",128,16760,128,True"),
            std::string::npos)
      << onTerminal.output;
  // Not one escape byte may get through, wherever it stands in the output.
  EXPECT_EQ(onTerminal.output.find('\x1b'), std::string::npos);
  const test::RunResult intoPipe = kelvane.Run({name}, {.folder = folder.path()});
  EXPECT_NE(intoPipe.output.find("\"" + name + "\",128,16760,128,True"), std::string::npos);
}

TEST(SingleFileCheck, APipeNamedLikeAnMp3IsNoFile) {
  test::Kelvane kelvane;
  test::ScratchFolder folder;
  // Opening a pipe for reading waits until someone writes to it, so the program must refuse it by
  // its type. It is reported like a missing file.
  ASSERT_EQ(::mkfifo((folder / "x.mp3").c_str(), 0600), 0);
  const test::RunResult result = kelvane.Run({folder / "x.mp3"});
  EXPECT_EQ(result.output, "Path,BitRate,Frequency,RealRate,Matched\n\"" + folder / "x.mp3" +
                               "\",-1,-1,-1,null\n");
  EXPECT_EQ(result.status, 2);
}

// The loop reads its file names from the same standard input that the program inherits. If the
// program read from it, the second name would be lost and only one "checked" line would appear.
TEST(SingleFileCheck, KeepsTheInputOfTheLoopThatRunsIt) {
  test::Kelvane kelvane;
  const std::string file = test::Fixture("genuine-128.mp3");
  const std::string script = "while read -r f; do '" + std::string(KELVANE_EXECUTABLE) +
                             "' \"$f\" > /dev/null 2>&1; echo \"checked $f\"; done";
  const test::RunResult result =
      test::Run({"/bin/sh", "-c", script},
                {.environment = kelvane.Environment(), .input = file + "\n" + file + "\n"});
  EXPECT_EQ(result.output, "checked " + file + "\nchecked " + file + "\n");
}

TEST(SingleFileCheck, TakesAFourMinuteFile) {
  test::Kelvane kelvane;
  const std::string path = test::Fixture("long-192.mp3");
  const test::RunResult result = kelvane.Run({path});
  EXPECT_EQ(result.output,
            "Path,BitRate,Frequency,RealRate,Matched\n\"" + path + "\",192,18820,192,True\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace kelvane
