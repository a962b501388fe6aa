#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/Kelvane.h"
#include "tests/support/PngPicture.h"

namespace kelvane {
namespace {

constexpr std::uint32_t kCutoffGreen = 0x00FF00;
constexpr int kPlotWidth = 1024;
constexpr int kPlotHeight = 512;
constexpr int kLegendBelowPlot = 64;

// The last line of the error output: the result code.
std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = test::Lines(text);
  return lines.empty() ? std::string() : lines.back();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A shell command that runs kelvane-spectrum with the arguments and the test's temporary
// folder, then prints its exit status.
std::string SpectrumCommand(const test::Kelvane& kelvane, const std::vector<std::string>& args) {
  std::string command = "TMPDIR=" + test::Quoted(kelvane.temporary.path()) + " " +
                        test::Quoted(KELVANE_SPECTRUM_EXECUTABLE);
  for (const std::string& argument : args) command += " " + test::Quoted(argument);
  return command + "; echo status $?";
}

// The lines of a batch without the line of its time, in order.
std::vector<std::string> SortedReport(const std::string& output) {
  std::vector<std::string> lines = test::Lines(output);
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Fake: "); });
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The same report, the same result code and exit status as kelvane's, for every kind of file.
class SameReportTest : public testing::TestWithParam<std::string> {};

TEST_P(SameReportTest, TheReportLineAndTheStatusAreKelvanes) {
  const test::Kelvane kelvane;
  const test::ScratchFolder pictures;
  const std::string path = test::Fixture(GetParam());
  const test::RunResult plain = kelvane.Run({path});
  const test::RunResult drawn = kelvane.RunSpectrum({path, pictures / "picture.png"});
  EXPECT_EQ(drawn.output, plain.output);
  EXPECT_EQ(drawn.status, plain.status);
  EXPECT_EQ(LastLine(drawn.error), LastLine(plain.error)) << drawn.error;
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SameReportTest,
                         testing::Values("genuine-128.mp3", "genuine-192.mp3", "genuine-320.mp3",
                                         "genuine-64.mp3", "genuine-22k-64.mp3",
                                         "genuine-48k-192.mp3", "genuine-32k-128.mp3",
                                         "fake-320.mp3", "silent-128.mp3", "missing.mp3",
                                         "empty.mp3", "text.mp3", "random.mp3", "few-bytes.mp3",
                                         "cut-mid-frame.mp3", "layer2-192.mp3", "cover-art.mp3",
                                         "id3v1-only.mp3", "forged-title.mp3", "long-192.mp3"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return test::FixtureTestName(param.param);
                         });

// The measured frequency, from a single-file report.
int ReportedFrequency(const std::string& output) {
  const std::string line = test::Lines(output).at(1);
  std::vector<std::string> fields;
  std::istringstream stream(line.substr(line.rfind('"') + 2));
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  return std::stoi(fields.at(1));
}

// Whether the row of the picture is the cut-off colour across the whole plot.
bool IsCutoffRow(const test::RgbPicture& picture, int y) {
  const int left = (picture.width - kPlotWidth) / 2;
  for (int x = left; x < left + kPlotWidth; ++x) {
    if (picture.At(x, y) != kCutoffGreen) return false;
  }
  return true;
}

// Whether any pixel of the rectangle is the colour.
bool HasColour(const test::RgbPicture& picture, int left, int top, int width, int height,
               std::uint32_t colour) {
  for (int y = std::max(top, 0); y < std::min(top + height, picture.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(left + width, picture.width); ++x) {
      if (picture.At(x, y) == colour) return true;
    }
  }
  return false;
}

// Whether the legend drew a tick at the pixel: grey on its black.
bool IsTick(const test::RgbPicture& picture, int x, int y) {
  const std::uint32_t pixel = picture.At(x, y);
  return (pixel >> 16 & 0xFF) > 150 && (pixel >> 8 & 0xFF) > 150 && (pixel & 0xFF) > 150;
}

struct PictureCase {
  std::string fixture;
  int sampleRate;
};

class CutoffLineTest : public testing::TestWithParam<PictureCase> {};

// The picture is a valid PNG of the promised size, and its one cut-off line, read back from the
// pixels, is the row of the frequency that the report gives.
TEST_P(CutoffLineTest, SitsAtTheMeasuredFrequency) {
  const PictureCase& c = GetParam();
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  const test::RunResult result =
      kelvane.RunSpectrum({test::Fixture(c.fixture), folder / "picture.png"});
  ASSERT_EQ(test::Lines(result.output).size(), 2U) << result.output << result.error;
  const int frequency = ReportedFrequency(result.output);

  const test::RgbPicture picture = test::ReadPng(folder / "picture.png");
  ASSERT_EQ(picture.problem, "");
  // The legend's margins: 64 rows above and below, beside it a width that grows with the
  // sample rate's digits.
  const int margin = static_cast<int>((std::log10(c.sampleRate) + 1) * 25);
  EXPECT_EQ(picture.width, kPlotWidth + 2 * margin);
  EXPECT_EQ(picture.height, kPlotHeight + 2 * kLegendBelowPlot);

  const int bin = std::min(frequency * 2 * kPlotHeight / c.sampleRate, kPlotHeight - 1);
  const int row = picture.height - 1 - kLegendBelowPlot - bin;
  std::vector<int> cutoffRows;
  for (int y = 0; y < picture.height; ++y) {
    if (IsCutoffRow(picture, y)) cutoffRows.push_back(y);
  }
  EXPECT_EQ(cutoffRows, (std::vector<int>{row - 1, row, row + 1}));
  // The line stays inside the plot.
  const int left = (picture.width - kPlotWidth) / 2;
  EXPECT_NE(picture.At(left - 1, row), kCutoffGreen);
  // Its label just above it (or below, at the top of the plot), and the title's two lines in
  // white above the plot.
  EXPECT_TRUE(HasColour(picture, left, row - 19, 200, 16, kCutoffGreen) ||
              HasColour(picture, left, row + 2, 200, 16, kCutoffGreen));
  EXPECT_TRUE(HasColour(picture, 0, 4, picture.width, 16, 0xFFFFFF));
  EXPECT_TRUE(HasColour(picture, 0, 22, picture.width, 16, 0xFFFFFF));

  // The thumbnail, from a folder's report: the plot's upper half at half its size, with the
  // line where the plot's row falls in it when it does.
  const test::ScratchFolder reportFolder;
  std::filesystem::create_directory(reportFolder / "in");
  std::filesystem::copy_file(test::Fixture(c.fixture), reportFolder / "in/a.mp3");
  kelvane.RunSpectrum({reportFolder / "in", reportFolder / "out"});
  const test::RgbPicture thumbnail = test::ReadPng(reportFolder / "out/00001-a.thumb.png");
  ASSERT_EQ(thumbnail.problem, "");
  EXPECT_EQ(thumbnail.width, kPlotWidth / 2);
  EXPECT_EQ(thumbnail.height, kPlotHeight / 4);
  if (bin >= kPlotHeight / 2) {
    const int thumbRow = thumbnail.height - 1 - (bin - kPlotHeight / 2) / 2;
    EXPECT_EQ(thumbnail.At(thumbnail.width / 2, thumbRow), kCutoffGreen);
  }
}

class LegendTicksTest : public testing::TestWithParam<PictureCase> {};

// The frequency axis has a long tick at each multiple of 2 kHz (1 kHz when half the sample rate
// spreads fewer hertz over the rows), at its row, and nowhere else; the time axis has its long
// ticks equally spaced, at least 80 columns apart as FFmpeg's own are.
TEST_P(LegendTicksTest, FallAtRoundFrequenciesAndTimes) {
  const PictureCase& c = GetParam();
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  kelvane.RunSpectrum({test::Fixture(c.fixture), folder / "picture.png"});
  const test::RgbPicture picture = test::ReadPng(folder / "picture.png");
  ASSERT_EQ(picture.problem, "");
  const int left = (picture.width - kPlotWidth) / 2;
  const int bottom = picture.height - 1 - kLegendBelowPlot;  // row 0 of the plot
  const double range = c.sampleRate / 2.0;
  const double step = range * 40 / kPlotHeight > 1000 ? 2000 : 1000;
  std::set<int> expected, ticks;
  for (double hertz = 0; std::lround(hertz * kPlotHeight / range) < kPlotHeight; hertz += step) {
    expected.insert(bottom - static_cast<int>(std::lround(hertz * kPlotHeight / range)));
  }
  for (int y = bottom - kPlotHeight + 1; y <= bottom; ++y) {
    if (IsTick(picture, left - 3, y)) ticks.insert(y);
  }
  EXPECT_EQ(ticks, expected);

  std::vector<int> times;
  for (int x = left; x < left + kPlotWidth; ++x) {
    if (IsTick(picture, x, bottom - kPlotHeight - 2)) times.push_back(x);
  }
  ASSERT_GE(times.size(), 2U);
  EXPECT_EQ(times.front(), left);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 80);
    EXPECT_LE(std::abs((times[i] - times[i - 1]) - (times[1] - times[0])), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LegendTicksTest,
                         testing::Values(PictureCase{"fake-320.mp3", 44100},
                                         PictureCase{"genuine-48k-192.mp3", 48000},
                                         PictureCase{"genuine-22k-64.mp3", 22050}),
                         [](const testing::TestParamInfo<PictureCase>& param) {
                           return test::FixtureTestName(param.param.fixture);
                         });

INSTANTIATE_TEST_SUITE_P(Files, CutoffLineTest,
                         testing::Values(PictureCase{"genuine-128.mp3", 44100},
                                         PictureCase{"fake-320.mp3", 44100},
                                         PictureCase{"genuine-320.mp3", 44100},
                                         PictureCase{"genuine-48k-192.mp3", 48000},
                                         PictureCase{"genuine-32k-128.mp3", 32000},
                                         PictureCase{"genuine-22k-64.mp3", 22050},
                                         PictureCase{"genuine-64.mp3", 24000},
                                         PictureCase{"layer2-192.mp3", 44100}),
                         [](const testing::TestParamInfo<PictureCase>& param) {
                           return test::FixtureTestName(param.param.fixture);
                         });

// Without a picture's name, FILE.png beside the file; an existing file, or a link, is never
// written over or through: the next free name is taken.
TEST(SpectrumPictureFile, GoesBesideTheFileAndNeverOverAnotherFile) {
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  const std::string song = folder / "song.mp3";
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), song);

  const test::RunResult first = kelvane.RunSpectrum({song});
  EXPECT_EQ(first.status, 0) << first.error;
  EXPECT_TRUE(Contains(first.error, "kelvane-spectrum: picture: " + song + ".png\n"))
      << first.error;
  const std::string firstPicture = test::ReadTextFile(song + ".png");
  EXPECT_EQ(test::ReadPng(song + ".png").problem, "");

  test::WriteTextFile(folder / "victim", "the user's own");
  std::filesystem::create_symlink(folder / "victim", song + "-2.png");
  const test::RunResult second = kelvane.RunSpectrum({song});
  EXPECT_EQ(second.status, 0) << second.error;
  EXPECT_TRUE(Contains(second.error, "picture: " + song + "-3.png\n")) << second.error;
  EXPECT_EQ(test::ReadTextFile(song + ".png"), firstPicture);
  EXPECT_EQ(test::ReadTextFile(folder / "victim"), "the user's own");
  EXPECT_EQ(test::ReadPng(song + "-3.png").problem, "");
  EXPECT_EQ(test::FolderEntries(folder.path()),
            (std::vector<std::string>{"song.mp3", "song.mp3-2.png", "song.mp3-3.png",
                                      "song.mp3.png", "victim"}));
}

// A named picture (PICTURE.png, or any name after -o) replaces a PNG picture there; anything
// else (an MP3 file, a text, a link) is refused before the check and left as it was.
TEST(SpectrumPictureFile, ANamedPictureReplacesOnlyAPngPicture) {
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  const std::string song = test::Fixture("genuine-128.mp3");
  test::WriteTextFile(folder / "old.png", "\x89PNG\r\n\x1a\nan old picture");
  std::filesystem::copy_file(song, folder / "other.mp3");
  std::filesystem::copy_file(song, folder / "song.PNG");
  test::WriteTextFile(folder / "victim", "the user's own");
  std::filesystem::create_symlink(folder / "old.png", folder / "link.png");
  const std::vector<std::string> before = test::FolderEntries(folder.path());

  const test::RunResult replaced = kelvane.RunSpectrum({"-o", folder / "old.png", song});
  EXPECT_EQ(replaced.status, 0) << replaced.error;
  EXPECT_EQ(test::ReadPng(folder / "old.png").problem, "");
  for (const auto& [args, refusedPath] :
       {std::pair{std::vector<std::string>{song, "-o", folder / "other.mp3"}, folder / "other.mp3"},
        std::pair{std::vector<std::string>{song, folder / "song.PNG"}, folder / "song.PNG"},
        std::pair{std::vector<std::string>{"-o", folder / "victim", song}, folder / "victim"},
        std::pair{std::vector<std::string>{song, folder / "link.png"}, folder / "link.png"}}) {
    const test::RunResult refused = kelvane.RunSpectrum(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.error, "kelvane-spectrum: refusing to write the picture over " + refusedPath +
                                 ": it is not a PNG picture\n");
  }
  EXPECT_EQ(test::ReadTextFile(folder / "other.mp3"), test::ReadTextFile(song));
  EXPECT_EQ(test::ReadTextFile(folder / "song.PNG"), test::ReadTextFile(song));
  EXPECT_EQ(test::ReadTextFile(folder / "victim"), "the user's own");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
  EXPECT_EQ(test::FolderEntries(folder.path()), before);
}

// The mistake of naming two MP3 files as FILE PICTURE, in its three forms: each file is checked
// as kelvane checks them, each gets its own picture beside it, and no MP3 file is touched.
struct TwoFilesCase {
  std::string name;
  std::vector<std::string> files;  // in the folder, from fixtures of the same names' order
  std::string arguments;           // the shell's words after the program, run in the folder
  std::vector<std::string> pictures;
};

class TwoFileMistakeTest : public testing::TestWithParam<TwoFilesCase> {};

TEST_P(TwoFileMistakeTest, ChecksBothAndWritesOverNeither) {
  const TwoFilesCase& c = GetParam();
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  const std::vector<std::string> fixtures{"genuine-128.mp3", "fake-320.mp3"};
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    std::filesystem::copy_file(test::Fixture(fixtures[i]), folder / c.files[i]);
  }
  const auto run = [&](const std::string& program) {
    return test::Run({"/bin/sh", "-c",
                      "cd " + test::Quoted(folder.path()) +
                          " && TMPDIR=" + test::Quoted(kelvane.temporary.path()) + " " +
                          test::Quoted(program) + " " + c.arguments});
  };
  const test::RunResult plain = run(KELVANE_EXECUTABLE);
  const test::RunResult drawn = run(KELVANE_SPECTRUM_EXECUTABLE);
  EXPECT_EQ(SortedReport(drawn.output), SortedReport(plain.output));
  EXPECT_TRUE(Contains(drawn.output, "Count: 2\n")) << drawn.output;
  EXPECT_EQ(drawn.status, plain.status);
  EXPECT_EQ(LastLine(drawn.error), LastLine(plain.error)) << drawn.error;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    EXPECT_EQ(test::ReadTextFile(folder / c.files[i]),
              test::ReadTextFile(test::Fixture(fixtures[i])))
        << c.files[i];
  }
  std::vector<std::string> expected = c.files;
  for (const std::string& picture : c.pictures) {
    EXPECT_EQ(test::ReadPng(folder / picture).problem, "") << picture;
    EXPECT_TRUE(Contains(drawn.error, "kelvane-spectrum: picture: " + picture + "\n"))
        << drawn.error;
    expected.push_back(picture);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::FolderEntries(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TwoFileMistakeTest,
    testing::Values(
        TwoFilesCase{"two_names", {"a.mp3", "b.mp3"}, "a.mp3 b.mp3", {"a.mp3.png", "b.mp3.png"}},
        TwoFilesCase{"wildcard", {"a.mp3", "b.mp3"}, "*.mp3", {"a.mp3.png", "b.mp3.png"}},
        TwoFilesCase{"same_name_twice", {"x.mp3"}, "x.mp3 x.mp3", {"x.mp3.png", "x.mp3-2.png"}}),
    [](const testing::TestParamInfo<TwoFilesCase>& param) { return param.param.name; });

// A file in a folder that takes no new files (mounted read-only here) gets its picture in the
// current folder.
TEST(SpectrumPictureFile, GoesToTheCurrentFolderWhenTheFilesFolderIsReadOnly) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder here;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  const test::RunResult result = test::RunInPrivateMounts(
      "mount --bind " + test::Quoted(music.path()) + " " + test::Quoted(music.path()) +
      " && mount -o remount,bind,ro " + test::Quoted(music.path()) + " && cd " +
      test::Quoted(here.path()) + " && " + SpectrumCommand(kelvane, {music / "song.mp3"}));
  EXPECT_TRUE(result.output.ends_with("status 0\n")) << result.output << result.error;
  EXPECT_TRUE(Contains(result.error, "picture: song.mp3.png\n")) << result.error;
  EXPECT_EQ(test::FolderEntries(music.path()), std::vector<std::string>{"song.mp3"});
  EXPECT_EQ(test::ReadPng(here / "song.mp3.png").problem, "");
}

// A check without a verdict says why; the picture is still written when FFmpeg could draw the
// file, and never made up when it could not.
TEST(SpectrumFailedCheck, SaysWhyAndWritesThePictureWhenThereIsOne) {
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  const test::RunResult silent =
      kelvane.RunSpectrum({test::Fixture("silent-128.mp3"), folder / "silent.png"});
  EXPECT_EQ(silent.status, 2);
  EXPECT_TRUE(Contains(silent.error, "no verdict for " + test::Fixture("silent-128.mp3") +
                                         ": the cut-off is below 5200 Hz"))
      << silent.error;
  const test::RgbPicture silentPicture = test::ReadPng(folder / "silent.png");
  EXPECT_EQ(silentPicture.problem, "");
  // No cut-off was measured: no line, and no label.
  EXPECT_FALSE(
      HasColour(silentPicture, 0, 0, silentPicture.width, silentPicture.height, kCutoffGreen));

  const test::RunResult text =
      kelvane.RunSpectrum({test::Fixture("text.mp3"), folder / "text.png"});
  EXPECT_EQ(text.status, 2);
  EXPECT_TRUE(Contains(text.error, "no verdict for " + test::Fixture("text.mp3") +
                                       ": FFmpeg could not read the file as MPEG audio\n"))
      << text.error;
  EXPECT_TRUE(Contains(
      text.error, "no picture of " + test::Fixture("text.mp3") + ": FFmpeg rendered no picture\n"))
      << text.error;
  EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"silent.png"});
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

struct ArgumentsCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string output;  // the whole standard output, or its start when it ends in "..."
  std::string error;   // the whole error output
};

class SpectrumArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(SpectrumArgumentsTest, AreUnderstoodOrRefusedClearly) {
  const ArgumentsCase& c = GetParam();
  const test::Kelvane kelvane;
  const test::RunResult result = kelvane.RunSpectrum(c.args);
  EXPECT_EQ(result.status, c.status);
  if (c.output.ends_with("...")) {
    EXPECT_TRUE(result.output.starts_with(c.output.substr(0, c.output.size() - 3)))
        << result.output;
  } else {
    EXPECT_EQ(result.output, c.output);
  }
  EXPECT_EQ(result.error, c.error);
}

const std::string kOnePicture =
    "kelvane-spectrum: a picture's name goes with one file: FILE PICTURE.png\n";
const std::string kOneSwitch = "kelvane-spectrum: -o takes one picture's name: -o PICTURE FILE\n";
const std::string kReportFolder =
    "kelvane-spectrum: name the folder for the report: FOLDER OUTDIR\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumArgumentsTest,
    testing::Values(
        ArgumentsCase{
            "none",
            {},
            0,
            "Usage:\n  kelvane-spectrum FILE [PICTURE.png]  check one MP3 file as kelvane does...",
            ""},
        ArgumentsCase{"version",
                      {"--VERSION"},
                      0,
                      "Kelvane: v1.0.0.0\nFFmpeg: " KELVANE_FFMPEG_VERSION "\n",
                      ""},
        ArgumentsCase{"picture_among_files", {"a.mp3", "b.png", "c.mp3"}, 2, "", kOnePicture},
        ArgumentsCase{"two_pictures", {"-o", "a.png", "b.mp3", "c.png"}, 2, "", kOnePicture},
        ArgumentsCase{"switch_alone", {"a.mp3", "-o"}, 2, "", kOneSwitch},
        ArgumentsCase{"switch_twice", {"-o", "a.png", "-o", "b.png", "c.mp3"}, 2, "", kOneSwitch},
        ArgumentsCase{"picture_for_a_folder", {"-o", "a.png", "/", "out"}, 2, "", kReportFolder},
        ArgumentsCase{"folder_alone", {"/"}, 2, "", kReportFolder}),
    [](const testing::TestParamInfo<ArgumentsCase>& param) { return param.param.name; });

// A folder of genuine, fake, failing and oddly named files: the same report as kelvane's, a
// picture and thumbnail for each file with a verdict, and a page that shows every name as text.
TEST(SpectrumFolderReport, ReportsAsKelvaneDoesAndWritesThePage) {
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder report;
  const std::string odd = "<b>&\"quoted\" 'x'\nline.mp3";
  for (const auto& [fixture, name] :
       std::vector<std::pair<std::string, std::string>>{{"genuine-128.mp3", "genuine.mp3"},
                                                        {"fake-320.mp3", "fake.mp3"},
                                                        {"text.mp3", "text.mp3"},
                                                        {"genuine-320.mp3", odd}}) {
    std::filesystem::copy_file(test::Fixture(fixture), music / name);
  }
  const std::string outdir = report / "out";
  const test::RunResult plain = kelvane.Run({music.path()});
  const test::RunResult drawn = kelvane.RunSpectrum({music.path(), outdir});
  EXPECT_EQ(SortedReport(drawn.output), SortedReport(plain.output));
  EXPECT_EQ(drawn.status, plain.status);
  EXPECT_EQ(drawn.status, 2);
  EXPECT_EQ(LastLine(drawn.error), LastLine(plain.error));
  EXPECT_TRUE(Contains(drawn.error, "kelvane-spectrum: report: " + outdir + "/index.html\n"))
      << drawn.error;

  const std::vector<std::string> entries = test::FolderEntries(outdir);
  EXPECT_EQ(entries.size(), 7U);  // three files with pictures, two each, and the page
  for (const std::string& entry : entries) {
    if (entry.ends_with(".png")) {
      EXPECT_EQ(test::ReadPng(outdir + "/" + entry).problem, "") << entry;
    }
  }
  const std::string page = test::ReadTextFile(outdir + "/index.html");
  EXPECT_TRUE(Contains(page, "&lt;b&gt;&amp;&quot;quoted&quot; &#39;x&#39;\nline.mp3"));
  EXPECT_FALSE(Contains(page, "<b>"));
  EXPECT_TRUE(Contains(page, "FFmpeg could not read the file as MPEG audio"));
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// A report folder with anything in it is refused before any check, and left as it was.
TEST(SpectrumFolderReport, RefusesAFolderThatIsNotEmpty) {
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder report;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  test::WriteTextFile(report / "index.html", "the user's own page");
  const test::RunResult result = kelvane.RunSpectrum({music.path(), report.path()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(Contains(result.error, "is not empty; name a new or an empty folder"))
      << result.error;
  EXPECT_EQ(test::ReadTextFile(report / "index.html"), "the user's own page");
  EXPECT_EQ(test::FolderEntries(report.path()), std::vector<std::string>{"index.html"});
}

// An empty report folder that another user owns, or that others may write to, is refused: they
// could change the page once it is written.
TEST(SpectrumFolderReport, RefusesAFolderThatOthersMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give folders away";
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder reports;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  std::filesystem::create_directory(reports / "theirs");
  ASSERT_EQ(::chown((reports / "theirs").c_str(), 1234, 1234), 0);
  std::filesystem::create_directory(reports / "open");
  std::filesystem::permissions(reports / "open", std::filesystem::perms(0777));
  for (const auto& [name, reason] : {std::pair{"theirs", "it is owned by another user"},
                                     std::pair{"open", "other users can write to it"}}) {
    const test::RunResult result = kelvane.RunSpectrum({music.path(), reports / name});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "kelvane-spectrum: refusing to write the report into " +
                                reports / name + ": " + reason + "\n");
    EXPECT_TRUE(test::FolderEntries(reports / name).empty());
  }
}

// The number of times the part occurs in the text.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The paths of a batch's report lines.
std::vector<std::string> ReportedPaths(const std::string& output) {
  std::vector<std::string> paths;
  for (const std::string& line : test::Lines(output)) {
    if (line.starts_with("\"")) paths.push_back(line.substr(1, line.rfind('"') - 1));
  }
  return paths;
}

// A SIGINT or SIGTERM during a folder report: the page shows the files checked so far, and says
// that it is incomplete; every picture left is one the page shows, and the exit status is the
// signal's. A second run into the same folder replaces that report with a whole one.
TEST(SpectrumFolderReport, AnInterruptedReportShowsTheFilesCheckedAndARerunReplacesIt) {
  // Short songs give the first rows soon; the long one, last in the folder, is still to be
  // checked when the signal comes, with one worker or many, however slow the machine.
  constexpr int kShortFiles = 5;
  constexpr int kFiles = kShortFiles + 1;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const test::Kelvane kelvane;
    const test::ScratchFolder music;
    const test::ScratchFolder report;
    std::filesystem::copy_file(test::Fixture("long-192.mp3"), music / "the-long-song.mp3");
    for (int i = 0; i < kShortFiles; ++i) {
      std::filesystem::copy_file(test::Fixture("genuine-128.mp3"),
                                 music / ("song" + std::to_string(i) + ".mp3"));
    }
    const std::string outdir = report / "out";
    test::Started run({KELVANE_SPECTRUM_EXECUTABLE, music.path(), outdir},
                      {.environment = {"TMPDIR=" + kelvane.temporary.path()}});
    const auto aThumbnail = [&] {
      const std::vector<std::string> entries = std::filesystem::exists(outdir)
                                                   ? test::FolderEntries(outdir)
                                                   : std::vector<std::string>{};
      return std::any_of(entries.begin(), entries.end(),
                         [](const std::string& entry) { return entry.ends_with(".thumb.png"); });
    };
    for (int i = 0; i < 12000 && !aThumbnail(); ++i) ::usleep(10000);
    ::kill(run.pid(), signal);
    const test::RunResult interrupted = run.Finish();
    EXPECT_EQ(interrupted.status, 128 + signal);
    EXPECT_EQ(interrupted.error,
              "kelvane-spectrum: took 6 audio files: 6 MP3\n"
              "kelvane-spectrum: incomplete report: " +
                  outdir + "/index.html\n");
    EXPECT_TRUE(kelvane.Leftovers().empty());

    const std::string page = test::ReadTextFile(outdir + "/index.html");
    const std::size_t rows = Count(page, "<tr class=\"genuine\">");
    EXPECT_GE(rows, 1U);
    EXPECT_LT(rows, static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(
        Contains(page, "<p class=\"incomplete\">Incomplete: the check was interrupted after " +
                           std::to_string(rows) + " of " + std::to_string(kFiles) + " files.</p>"))
        << page;
    // Each file reported has its row (one whose picture was being written at the signal may have
    // a row but no line), and each picture left is one the page shows.
    const std::vector<std::string> reported = ReportedPaths(interrupted.output);
    EXPECT_LE(reported.size(), rows);
    for (const std::string& path : reported) {
      EXPECT_TRUE(Contains(page, "<span class=\"name\">" + path + "</span>")) << path;
    }
    const std::vector<std::string> entries = test::FolderEntries(outdir);
    EXPECT_EQ(entries.size(), 2 * rows + 1);
    for (const std::string& entry : entries) {
      EXPECT_TRUE(entry == "index.html" || Contains(page, "\"" + entry + "\"")) << entry;
    }

    // The long song has done its part; left in, it would cost an emulator minutes.
    std::filesystem::remove(music / "the-long-song.mp3");
    const test::RunResult rerun = kelvane.RunSpectrum({music.path(), outdir});
    EXPECT_EQ(rerun.status, 0) << rerun.error;
    EXPECT_EQ(ReportedPaths(rerun.output).size(), static_cast<std::size_t>(kShortFiles));
    const std::string whole = test::ReadTextFile(outdir + "/index.html");
    EXPECT_EQ(Count(whole, "<tr class=\"genuine\">"), static_cast<std::size_t>(kShortFiles));
    EXPECT_FALSE(Contains(whole, "class=\"incomplete\""));
    EXPECT_EQ(test::FolderEntries(outdir).size(), static_cast<std::size_t>(2 * kShortFiles + 1));
    EXPECT_TRUE(kelvane.Leftovers().empty());
  }
}

// What a report folder holds besides a report of kelvane-spectrum's, made by a first run.
struct IntruderCase {
  std::string name;
  std::string script;  // run in the report folder, with $ASIDE a folder of its own
};

class EarlierReportTest : public testing::TestWithParam<IntruderCase> {};

const std::vector<std::string> kOneFilesReport{"00001-song.png", "00001-song.thumb.png",
                                               "index.html"};

// A whole report, run again: replaced by the new one.
TEST(SpectrumFolderReport, ARerunReplacesAWholeReport) {
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder report;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  ASSERT_EQ(kelvane.RunSpectrum({music.path(), report.path()}).status, 0);
  const std::string first = test::ReadTextFile(report / "index.html");
  const test::RunResult rerun = kelvane.RunSpectrum({music.path(), report.path()});
  EXPECT_EQ(rerun.status, 0) << rerun.error;
  EXPECT_EQ(test::FolderEntries(report.path()), kOneFilesReport);
  // A new page: each has a nonce of its own.
  EXPECT_NE(test::ReadTextFile(report / "index.html"), first);
  EXPECT_TRUE(Contains(test::ReadTextFile(report / "index.html"), "song.mp3</span>"));
}

// Everything in the folder, by name: its content, or where it links to.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (entry.is_symlink()) {
      contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "folder";
    } else {
      contents[name] = test::ReadTextFile(entry.path());
    }
  }
  return contents;
}

// A second run replaces a report folder only when it holds nothing but a report of
// kelvane-spectrum's; with anything else in it, the folder is refused and left as it was.
TEST_P(EarlierReportTest, IsReplacedOnlyWhenTheFolderHoldsNothingElse) {
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder report;
  const test::ScratchFolder aside;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  ASSERT_EQ(kelvane.RunSpectrum({music.path(), report.path()}).status, 0);
  ASSERT_EQ(test::FolderEntries(report.path()), kOneFilesReport);
  const test::RunResult changed =
      test::Run({"/bin/sh", "-c", GetParam().script},
                {.environment = {"ASIDE=" + aside.path()}, .folder = report.path()});
  ASSERT_EQ(changed.status, 0) << changed.error;
  const std::map<std::string, std::string> before = FolderContents(report.path());

  const test::RunResult result = kelvane.RunSpectrum({music.path(), report.path()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(Contains(result.error, "is not empty; name a new or an empty folder"))
      << result.error;
  EXPECT_EQ(FolderContents(report.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierReportTest,
    testing::Values(
        IntruderCase{"a_file_of_the_users", "echo mine > notes.txt"},
        IntruderCase{"a_picture_the_page_does_not_show", "cp 00001-song.png 00002-song.png"},
        IntruderCase{"a_picture_that_is_no_png", "echo mine > 00001-song.thumb.png"},
        IntruderCase{"a_link_in_place_of_a_picture",
                     "cp 00001-song.png \"$ASIDE\" && ln -sf \"$ASIDE/00001-song.png\" ."},
        IntruderCase{"a_folder", "mkdir 00003-song.png"},
        IntruderCase{"a_page_without_the_mark", "sed -i 's/name=\"generator\"//' index.html"},
        IntruderCase{"a_link_in_place_of_the_page",
                     "cp index.html \"$ASIDE\" && ln -sf \"$ASIDE/index.html\" ."}),
    [](const testing::TestParamInfo<IntruderCase>& param) { return param.param.name; });

// Pictures that cannot be written (a full disk here) make the run fail, whatever the checks
// found: a report without its pictures is no success.
TEST(SpectrumFolderReport, AFullDiskFailsTheRun) {
  if (!test::CanUsePrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder report;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  const test::RunResult result = test::RunInPrivateMounts(
      "mount -t tmpfs -o size=64k,mode=700 tmpfs " + test::Quoted(report.path()) + " && " +
      SpectrumCommand(kelvane, {music.path(), report.path()}));
  EXPECT_TRUE(result.output.ends_with("status 2\n")) << result.output << result.error;
  EXPECT_TRUE(Contains(result.output, "song.mp3\",128,16760,128,True\n")) << result.output;
  EXPECT_TRUE(Contains(result.error, "1 of the pictures are missing in " + report.path()))
      << result.error;
}

// Every usual umask: the check works (FFmpeg's files in the work folder are the program's
// whatever their mode), the picture and the report get what the umask leaves, and a report folder
// made under the umask, by the program or by the user, is accepted.
class SpectrumUmaskTest : public testing::TestWithParam<mode_t> {};

TEST_P(SpectrumUmaskTest, GivesPicturesAndReportsTheUsersModes) {
  const mode_t umask = GetParam();
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  std::filesystem::create_directory(folder / "music");
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), folder / "music/song.mp3");
  char mask[8];
  std::snprintf(mask, sizeof mask, "%04o", static_cast<unsigned>(umask));
  const test::RunResult result =
      test::Run({"/bin/sh", "-c",
                 "cd " + test::Quoted(folder.path()) + " && umask " + mask + " && " +
                     SpectrumCommand(kelvane, {"music/song.mp3"}) + " && " +
                     SpectrumCommand(kelvane, {"music", "new"}) + " && mkdir existing && " +
                     SpectrumCommand(kelvane, {"music", "existing"})});
  std::vector<std::string> statuses;
  for (const std::string& line : test::Lines(result.output)) {
    if (line.starts_with("status ")) statuses.push_back(line);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"status 0", "status 0", "status 0"}))
      << result.output << result.error;
  const auto mode = [&](const std::string& name) {
    struct stat status {};
    EXPECT_EQ(::stat((folder / name).c_str(), &status), 0) << name;
    return status.st_mode & 0777;
  };
  EXPECT_EQ(mode("music/song.mp3.png"), 0666 & ~umask);
  EXPECT_EQ(mode("new"), 0777 & ~umask);
  EXPECT_EQ(mode("new/index.html"), 0666 & ~umask);
  EXPECT_EQ(mode("new/00001-song.png"), 0666 & ~umask);
  EXPECT_EQ(mode("existing/index.html"), 0666 & ~umask);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Umasks, SpectrumUmaskTest, testing::Values(002, 022, 027, 077),
                         [](const testing::TestParamInfo<mode_t>& param) {
                           char name[16];
                           std::snprintf(name, sizeof name, "umask_%04o",
                                         static_cast<unsigned>(param.param));
                           return std::string(name);
                         });

// A user whose group is shared (users), under umask 002: the report folder the program makes
// (0775) is accepted, since it has what the user asked for; one found with the same permissions
// is refused, since the group's other members could change the page.
TEST(SpectrumFolderReport, AcceptsTheFolderItMakesUnderASharedGroupsUmask) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder reports;
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  ASSERT_EQ(::chown(kelvane.temporary.path().c_str(), 60001, 100), 0);
  ASSERT_EQ(::chown(reports.path().c_str(), 60001, 100), 0);
  const std::string asUser = "umask 002 && TMPDIR=" + test::Quoted(kelvane.temporary.path()) +
                             " /usr/bin/setpriv --reuid=60001 --regid=100 --clear-groups " +
                             test::Quoted(KELVANE_SPECTRUM_EXECUTABLE) + " " +
                             test::Quoted(music.path()) + " ";
  const test::RunResult result =
      test::Run({"/bin/sh", "-c",
                 asUser + test::Quoted(reports / "new") + "; echo status $?; mkdir " +
                     test::Quoted(reports / "existing") + " && chown 60001:100 " +
                     test::Quoted(reports / "existing") + " && " + asUser +
                     test::Quoted(reports / "existing") + "; echo status $?"});
  std::vector<std::string> statuses;
  for (const std::string& line : test::Lines(result.output)) {
    if (line.starts_with("status ")) statuses.push_back(line);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"status 0", "status 2"})) << result.error;
  EXPECT_TRUE(Contains(result.error, "kelvane-spectrum: refusing to write the report into " +
                                         reports / "existing" + ": other users can write to it\n"))
      << result.error;
  EXPECT_EQ(test::ReadPng(reports / "new/00001-song.png").problem, "");
  EXPECT_TRUE(test::FolderEntries(reports / "existing").empty());
}

bool CanRaceAnotherUser() {
  return test::CanUsePrivateMounts() && ::access("/usr/bin/setpriv", X_OK) == 0;
}

constexpr std::string_view kRaceNeeds = "needs root, mount namespaces and setpriv";

// A race of another user (nobody) against the program, in a private tmpfs at a scratch root that
// is the current folder: `setUp` makes the files, then `swapper` runs as that user while `run`
// runs 20 times (`$n` its number), then `after` prints what is found.
struct RaceWithAnotherUser {
  test::RunResult Run(const std::string& setUp, const std::string& swapper, const std::string& run,
                      const std::string& after) const {
    return test::RunInPrivateMounts(
        "mount -t tmpfs -o mode=755 tmpfs " + test::Quoted(root) + " && cd " + test::Quoted(root) +
        " && " + setUp +
        " && (/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c '" + swapper +
        "' & swapper=$!; for n in $(seq 20); do " + run +
        "; done >/dev/null 2>&1; kill $swapper; wait $swapper 2>/dev/null; " + after + ")");
  }

  const test::Kelvane kelvane;
  const test::ScratchFolder scratch;
  const std::string root = scratch.path().substr(0, scratch.path().size() - 1);
};

// Another user who may change the report folder's parent swaps the folder, while 20 reports
// are written, for one of their own or for a link to the victim's web folder: every write lands
// in the folder that the program made or opened, and none in theirs or through the link.
TEST(SpectrumFolderReport, AParentThatAnotherUserChangesCannotRedirectAWrite) {
  if (!CanRaceAnotherUser()) GTEST_SKIP() << kRaceNeeds;
  const RaceWithAnotherUser race;
  const std::string swapper =
      "i=0; while :; do i=$((i+1)); for n in $(seq 20); do "
      "mv parent/out-$n parent/moved-$i-$n 2>/dev/null; "
      "if [ $((i % 2)) = 0 ]; then ln -s " +
      race.root +
      "/web parent/out-$n; "
      "else mkdir parent/out-$n; fi 2>/dev/null; done; done";
  // Into parent/out-1 to out-20: the shell expands the loop's $n only outside the quotes.
  std::string report =
      SpectrumCommand(race.kelvane, {race.root + "/music", race.root + "/parent/out-"});
  report.insert(report.find("; echo status"), "$n");
  const test::RunResult result = race.Run(
      "mkdir music web parent && cp " + test::Quoted(test::Fixture("genuine-128.mp3")) +
          " music/song.mp3 && echo 'the victim page' > web/index.html && chown 65534:65534 parent",
      swapper, report,
      "cat web/index.html; ls web; "
      // Whatever the program wrote is root's; none of it may be in a folder of the other user.
      "for d in parent/*/; do [ \"$(stat -c %u \"$d\")\" = 65534 ] && "
      "find \"$d\" -mindepth 1 -user 0 -printf 'landed in %p\\n'; done; "
      "find parent -mindepth 2 -name index.html -user 0 | wc -l | sed 's/^/pages /'");
  const std::vector<std::string> lines = test::Lines(result.output);
  ASSERT_GE(lines.size(), 3U) << result.output << result.error;
  EXPECT_EQ(lines[0], "the victim page");
  EXPECT_EQ(lines[1], "index.html");
  EXPECT_TRUE(lines.back().starts_with("pages ")) << result.output;
  EXPECT_EQ(lines.size(), 3U) << result.output;  // no "landed in" line
}

// Another user who may change the report folder's parent swaps the folder, which holds an earlier
// report, for a link to the victim's folder holding a report of theirs, while 20 reports are
// written: each run reads and removes only what is in the folder that it made or opened, and the
// victim's report stays as it was.
TEST(SpectrumFolderReport, AParentThatAnotherUserChangesCannotRedirectARemoval) {
  if (!CanRaceAnotherUser()) GTEST_SKIP() << kRaceNeeds;
  const RaceWithAnotherUser race;
  const std::string swapper =
      "i=0; while :; do i=$((i+1)); mv -T parent/out parent/real-$i && "
      "{ ln -s " +
      race.root +
      "/web parent/out; rm parent/out; mv -T parent/real-$i parent/out; "
      "}; done 2>/dev/null";
  const std::string report =
      SpectrumCommand(race.kelvane, {race.root + "/music", race.root + "/parent/out"});
  const test::RunResult result = race.Run(
      "mkdir music parent && cp " + test::Quoted(test::Fixture("genuine-128.mp3")) +
          " music/song.mp3 && { " +
          SpectrumCommand(race.kelvane, {race.root + "/music", race.root + "/web"}) + "; " +
          report +
          "; } >/dev/null 2>&1 && before=$(cat web/* | md5sum) && chown 65534:65534 parent",
      swapper, report,
      "[ \"$(cat web/* | md5sum)\" = \"$before\" ] && echo the victim report is as it was; "
      "ls web; find parent -mindepth 2 -name index.html -user 0 | wc -l | sed 's/^/pages /'");
  const std::vector<std::string> lines = test::Lines(result.output);
  ASSERT_EQ(lines.size(), 5U) << result.output << result.error;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"the victim report is as it was", "00001-song.png",
                                      "00001-song.thumb.png", "index.html"}));
  // The runs wrote their reports, into the folders that they held.
  EXPECT_TRUE(lines[4].starts_with("pages ") && lines[4] != "pages 0") << lines[4];
}

// The owner of a file's folder swaps the folder, while the file is checked 20 times, for a link
// to the victim's folder: the picture goes to the folder opened before the check (or, when that
// was the link, the current folder), never through the link.
TEST(SpectrumPictureFile, AFolderSwappedDuringTheCheckCannotRedirectThePicture) {
  if (!CanRaceAnotherUser()) GTEST_SKIP() << kRaceNeeds;
  const RaceWithAnotherUser race;
  const std::string swapper =
      "while :; do mv parent/music parent/real 2>/dev/null; ln -s " + race.root +
      "/victim parent/music; rm parent/music; mv parent/real parent/music; done";
  const test::RunResult result = race.Run(
      "mkdir -p parent/music victim here && cp " + test::Quoted(test::Fixture("genuine-128.mp3")) +
          " parent/music/song.mp3 && chown -R 65534:65534 parent",
      swapper,
      "(cd here && " + SpectrumCommand(race.kelvane, {race.root + "/parent/music/song.mp3"}) + ")",
      "ls victim | sed 's/^/in the victim folder: /'; "
      "ls parent/music parent/real here 2>/dev/null | grep -c 'song.mp3.*png' | "
      "sed 's/^/pictures /'");
  EXPECT_TRUE(result.output.starts_with("pictures ")) << result.output << result.error;
  EXPECT_EQ(test::Lines(result.output).size(), 1U) << result.output;
}

// A name as long as a folder takes (83 three-byte characters and ".mp3", 253 bytes) gets its
// picture under a shortened name; with every numbered name beside the file taken, the picture
// goes to the current folder; and where none can be written the run says so and still ends with
// its result code.
TEST(SpectrumPictureFile, LongAndTakenNamesStillGetAPictureOrSayWhy) {
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder here;
  std::string characters;
  for (int i = 0; i < 83; ++i) characters += "\xE9\x9F\xB3";
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / (characters + ".mp3"));
  const test::RunResult longName = kelvane.RunSpectrum({music / (characters + ".mp3")});
  EXPECT_EQ(longName.status, 0) << longName.error;
  EXPECT_TRUE(Contains(longName.error, "picture: " + music / (characters + ".m.png") + "\n"))
      << longName.error;
  EXPECT_EQ(test::ReadPng(music / (characters + ".m.png")).problem, "");

  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  test::WriteTextFile(music / "song.mp3.png", "taken");
  for (int number = 2; number <= 1000; ++number) {
    test::WriteTextFile(music / ("song.mp3-" + std::to_string(number) + ".png"), "taken");
  }
  const test::RunResult elsewhere =
      kelvane.RunSpectrum({music / "song.mp3"}, {.folder = here.path()});
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.error;
  EXPECT_TRUE(Contains(elsewhere.error, "picture: song.mp3.png\n")) << elsewhere.error;
  EXPECT_EQ(test::ReadPng(here / "song.mp3.png").problem, "");

  const test::RunResult plain = kelvane.Run({"song.mp3"}, {.folder = music.path()});
  const test::RunResult nowhere = kelvane.RunSpectrum({"song.mp3"}, {.folder = music.path()});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.output, plain.output);
  EXPECT_TRUE(Contains(nowhere.error,
                       "kelvane-spectrum: no picture of song.mp3: neither its "
                       "folder nor the current folder takes one more picture\n"))
      << nowhere.error;
  EXPECT_EQ(LastLine(nowhere.error), LastLine(plain.error));
  EXPECT_EQ(test::FolderEntries(music.path()).size(), 1003U);
}

// On a terminal the messages show a name's control characters as escapes, as the report does,
// and name kelvane-spectrum as the program.
TEST(SpectrumMessages, ANameCannotDriveTheTerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "needs script for a terminal";
  const test::Kelvane kelvane;
  const test::ScratchFolder folder;
  const std::string command = "'" + std::string(KELVANE_SPECTRUM_EXECUTABLE) +
                              "' \"$(printf '\\033]0;owned\\a.mp3')\" 2>&1 | cat; '" +
                              std::string(KELVANE_SPECTRUM_EXECUTABLE) +
                              "' \"$(printf '\\033]0;owned\\a.mp3')\"";
  const test::RunResult result =
      test::Run({"/usr/bin/script", "-q", "-e", "-c", command, "/dev/null"},
                {.environment = {"TMPDIR=" + kelvane.temporary.path()}, .folder = folder.path()});
  // Into a pipe the exact bytes; on the terminal the escapes.
  EXPECT_TRUE(Contains(result.output,
                       "kelvane-spectrum: no verdict for \x1b]0;owned\a.mp3: the file was not "
                       "found"))
      << result.output;
  EXPECT_TRUE(Contains(result.output,
                       "kelvane-spectrum: no verdict for \\033]0;owned\\a.mp3: the file was not "
                       "found"))
      << result.output;
  const std::string onTerminal = result.output.substr(result.output.rfind("Path,"));
  EXPECT_EQ(onTerminal.find('\x1b'), std::string::npos) << onTerminal;
}

// A part of a folder that cannot be read is named by kelvane-spectrum, as its own message.
TEST(SpectrumMessages, ASkippedFolderIsNamedByTheProgramItself) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  const test::Kelvane kelvane;
  const test::ScratchFolder music;
  const test::ScratchFolder reports;
  std::filesystem::create_directories(music / "locked");
  std::filesystem::copy_file(test::Fixture("genuine-128.mp3"), music / "song.mp3");
  ::chmod((music / "locked").c_str(), 0700);
  ::chown(kelvane.temporary.path().c_str(), 65534, 65534);
  ::chown(reports.path().c_str(), 65534, 65534);
  const std::string root = music.path().substr(0, music.path().size() - 1);
  const test::RunResult result =
      test::Run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                 KELVANE_SPECTRUM_EXECUTABLE, root, reports / "out"},
                {.environment = {"TMPDIR=" + kelvane.temporary.path()}});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.error, "kelvane-spectrum: cannot read " + root +
                                         "/locked: Permission denied; skipped\n"))
      << result.error;
  EXPECT_EQ(result.error.find("kelvane: "), std::string::npos) << result.error;
}

}  // namespace
}  // namespace kelvane
