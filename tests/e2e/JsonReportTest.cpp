/*
 * Runs the built kelvane-spectrum on audio fixtures and checks its JSON lines, its HTML page and
 * its assessment of each file, often against what kelvane prints for the same input. The tests
 * share no state: each makes its own Kelvane, whose temporary folder serves its runs, and then
 * looks at the captured output, error text, status and written files. Field and CsvFields take
 * values out of the two report forms as text, so that a JSON field can be compared directly with a
 * CSV column. The tests built from tables run one fixture per case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/e2e/Kelvane.h"

namespace kelvane {
namespace {

// The fields every JSON line has, in order.
const std::vector<std::string> kFields{
    "path",    "verdict",    "code",          "cutoff_hz",          "estimate_kbps", "format",
    "codec",   "bit_depth",  "declared_kbps", "sample_rate",        "channels",      "layer",
    "mode",    "encoder",    "preset",        "encoder_lowpass_hz", "expected_hz",   "wall_hz",
    "wall_db", "wall_share", "assessment",    "fits_kbps",          "reason"};

// A field's value as written: a string without its quotes, or the bare number or word.
std::string Field(const std::string& line, const std::string& name) {
  // Group 1 is the whole value, group 2 the inside of a quoted one. A backslash takes the next
  // character with it, so an escaped quote does not end the string. For "code":0 group 1 is 0 and
  // group 2 takes no part. The closing quote after the name keeps code from matching codec.
  const std::regex pattern("\"" + name + "\":(\"((?:[^\"\\\\]|\\\\.)*)\"|[^,}]*)");
  std::smatch match;
  // An absent field gives a marker instead of an exception, so the caller's comparison fails and
  // shows it.
  if (!std::regex_search(line, match, pattern)) return "<missing>";
  // Escapes stay as they were written. An empty quoted value still has group 2 matched, so it
  // gives an empty string and not its two quotes.
  return match[2].matched ? match[2].str() : match[1].str();
}

// The fields of kelvane's report line for the file, by column.
std::vector<std::string> CsvFields(const std::string& line) {
  // From "x.mp3",128,16760,128,True this gives 128, 16760, 128 and True: declared rate, cut-off,
  // estimate and verdict, at indexes 0 to 3. The line must have a quoted path with a comma after
  // it.
  std::vector<std::string> fields;
  // The last quote on the line closes the path, so commas or quotes within the path cannot shift
  // the columns. The 2 below steps over that quote and the comma.
  const std::size_t afterPath = line.rfind('"');
  std::stringstream rest(line.substr(afterPath + 2));
  for (std::string field; std::getline(rest, field, ',');) fields.push_back(field);
  return fields;
}

// Keys each JSON line by its file's name without the folders. Two files of the same name in
// different folders leave one entry, the later one, so a caller that compares sizes also notices
// duplicates.
std::map<std::string, std::string> JsonLinesByName(const std::string& output) {
  std::map<std::string, std::string> lines;
  for (const std::string& line : test::Lines(output)) {
    const std::string path = Field(line, "path");
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // key.
    lines[path.substr(path.rfind('/') + 1)] = line;
  }
  return lines;
}

// Goes through judged.tsv, whose rows hold a file name, a kind and the expected assessment between
// tabs, and looks up each name among the JSON lines of one run over the folder. The kind only
// appears in the failure message.
TEST(JsonReport, GivesEveryFileOfTheJudgedSetItsAssessment) {
  const test::Kelvane kelvane;
  const test::RunResult json = kelvane.RunSpectrum({"--json", test::Fixture("judged")});
  const std::map<std::string, std::string> lines = JsonLinesByName(json.output);
  std::ifstream table(test::Fixture("judged/judged.tsv"));
  std::size_t files = 0;
  for (std::string row; std::getline(table, row); ++files) {
    std::stringstream fields(row);
    std::string name;
    std::string kind;
    std::string expected;
    std::getline(fields, name, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, expected, '\t');
    // Stops here if the name has no line, because at() below would throw.
    ASSERT_TRUE(lines.contains(name)) << name;
    EXPECT_EQ(Field(lines.at(name), "assessment"), expected)
        << name << " (" << kind << "): " << Field(lines.at(name), "reason");
  }
  // A table that cannot be opened gives no rows and the loop would pass without checking a thing;
  // this lower bound catches that.
  EXPECT_GT(files, 20U);
  // Together with the lookup of each row, equal counts mean that no file has a line without being
  // in the table. A new fixture in the folder therefore needs its row.
  EXPECT_EQ(lines.size(), files);
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

// Runs both programs on the same five files, three with a verdict and two without, and matches
// each JSON line to kelvane's CSV line by path.
TEST(JsonReport, HasEveryFieldAndTheVerdictOfKelvane) {
  const test::Kelvane kelvane;
  const std::vector<std::string> files{
      test::Fixture("judged/amen-mp3128-to-320.mp3"), test::Fixture("judged/amen-v2.mp3"),
      test::Fixture("judged/amen-mono64.mp3"), test::Fixture("judged/text.mp3"),
      test::Fixture("missing.mp3")};
  std::vector<std::string> jsonArgs{"--json"};
  jsonArgs.insert(jsonArgs.end(), files.begin(), files.end());
  const test::RunResult json = kelvane.RunSpectrum(jsonArgs);
  const test::RunResult plain = kelvane.Run(files);
  // The JSON form must not change the exit status: the run of several files ends as kelvane's
  // does.
  EXPECT_EQ(json.status, plain.status);
  const std::vector<std::string> lines = test::Lines(json.output);
  ASSERT_EQ(lines.size(), files.size()) << json.output;
  std::map<std::string, std::vector<std::string>> csv;
  for (const std::string& line : test::Lines(plain.output)) {
    // Lines that do not begin with a quote, such as the header, are no file's and are passed over.
    // The key is the text between the first and the last quote: with the last quote at index 6,
    // substr(1, 5) takes the five characters of a.mp3.
    if (line.starts_with('"')) csv[line.substr(1, line.rfind('"') - 1)] = CsvFields(line);
  }
  for (const std::string& line : lines) {
    std::size_t at = 0;
    for (const std::string& name : kFields) {
      // Each search starts where the previous name was found, so a field that is present but out
      // of order fails as well.
      const std::size_t found = line.find("\"" + name + "\":", at);
      ASSERT_NE(found, std::string::npos) << name << " in " << line;
      at = found;
    }
    // at() throws for a path that kelvane did not report, which fails the test.
    const std::vector<std::string>& row = csv.at(Field(line, "path"));
    // The CSV's True and False become JSON's true and false; whatever else stands there counts as
    // null, no verdict.
    const std::string verdict = row[3] == "True" ? "true" : row[3] == "False" ? "false" : "null";
    EXPECT_EQ(Field(line, "verdict"), verdict) << line;
    // With a verdict the columns hold measured values and the code is 0. Without one they hold
    // error numbers instead, so the two kinds of row are compared differently.
    if (verdict != "null") {
      EXPECT_EQ(Field(line, "cutoff_hz"), row[1]);
      EXPECT_EQ(Field(line, "estimate_kbps"), row[2]);
      EXPECT_EQ(Field(line, "declared_kbps"), row[0]);
      EXPECT_EQ(Field(line, "code"), "0");
    } else {
      EXPECT_EQ(Field(line, "cutoff_hz"), "null");
      // The second column carries the code for the two failing files here: text.mp3 reads
      // -1,-4,-1,null and its code is -4. A silent file has its code in the third column
      // (128,0,-2048,null), so it would not fit this check.
      EXPECT_EQ(Field(line, "code"), row[1]);
      EXPECT_EQ(Field(line, "assessment"), "unreliable");
    }
  }
  const std::map<std::string, std::string> byName = JsonLinesByName(json.output);
  const std::string& transcode = byName.at("amen-mp3128-to-320.mp3");
  EXPECT_EQ(Field(transcode, "encoder"), "LAME3.100");
  EXPECT_EQ(Field(transcode, "mode"), "cbr");
  // The encoder's own low-pass is at 20500 Hz while the wall found below lies near 16600 Hz. That
  // gap is what tells this 320 kbps file from a genuine one, and the wall fits 128 kbps.
  EXPECT_EQ(Field(transcode, "encoder_lowpass_hz"), "20500");
  EXPECT_EQ(Field(transcode, "fits_kbps"), "128");
  // The wall is measured, so 16300 to 16900 Hz is accepted. A null here would make stoi throw and
  // so fail the test.
  EXPECT_NEAR(std::stoi(Field(transcode, "wall_hz")), 16600, 300);
  const std::string& vbr = byName.at("amen-v2.mp3");
  EXPECT_EQ(Field(vbr, "mode"), "vbr");
  EXPECT_EQ(Field(vbr, "preset"), "V2");
  EXPECT_EQ(Field(byName.at("amen-mono64.mp3"), "channels"), "1");
}

// Runs the same folder three ways: kelvane alone, JSON with a report folder and JSON without one.
// The status must agree in all three, and the number of lines in the two JSON runs.
TEST(JsonReport, WritesPicturesAndThePageOnlyWithAReportFolder) {
  const test::Kelvane kelvane;
  const test::ScratchFolder report;
  const std::string folder = test::Fixture("judged");
  const test::RunResult plain = kelvane.Run({folder});
  const test::RunResult json = kelvane.RunSpectrum({"--json", folder, report / "out"});
  EXPECT_EQ(json.status, plain.status);
  const std::vector<std::string> lines = test::Lines(json.output);
  EXPECT_FALSE(lines.empty());
  // Standard output must hold JSON lines alone, so that it can be read by a program; a header or a
  // summary line among them would fail here.
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("{\"path\":")) << line;
  const std::string page = test::ReadTextFile(report / "out/index.html");
  EXPECT_NE(page.find("<button type=\"button\">Assessment</button>"), std::string::npos);
  // The reason is matched only up to the wall's frequency, so a small change in the measurement
  // does not break the test.
  EXPECT_NE(page.find("<span class=\"kind\">lossy-sourced</span> <span class=\"reason\">a wall at"),
            std::string::npos);
  // The encoding that the JSON lines give is in the rows too, and the command line above them.
  EXPECT_NE(page.find("<td class=\"number sample-rate\" data-sort=\"44100\">44100</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"mode\" data-sort=\"cbr\">cbr</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"channels\" data-sort=\"2\">stereo</td>"), std::string::npos);
  EXPECT_NE(page.find("<code>kelvane-spectrum --json "), std::string::npos);
  // The page is one entry itself. For the count to exceed the number of lines, the folder must
  // hold at least one more entry per line beside it.
  EXPECT_GT(test::FolderEntries(report / "out").size(), lines.size());

  // Without one, nothing is written.
  const test::RunResult alone = kelvane.RunSpectrum({"--json", folder});
  EXPECT_EQ(alone.status, plain.status);
  EXPECT_EQ(test::Lines(alone.output).size(), lines.size());
}

// Without --json the report folder still gets the assessments, shown here by one lossy-sourced and
// one consistent cell, while standard output carries no JSON.
TEST(JsonReport, TheFolderReportPageHasTheAssessmentToo) {
  const test::Kelvane kelvane;
  const test::ScratchFolder report;
  const std::string folder = test::Fixture("judged");
  const test::RunResult drawn = kelvane.RunSpectrum({folder, report / "out"});
  // kelvane's lines stay as they are.
  EXPECT_EQ(drawn.output.find("\"assessment\""), std::string::npos);
  const std::string page = test::ReadTextFile(report / "out/index.html");
  EXPECT_NE(page.find("class=\"assessment lossy-sourced\""), std::string::npos);
  EXPECT_NE(page.find("class=\"assessment consistent\""), std::string::npos);
}

// One file gives the single-file mode's result code, as kelvane's for that file.
class JsonOneFileTest : public testing::TestWithParam<std::string> {};

// Compares the exit status and the last line of standard error, where the result code stands. Both
// programs must write something there, since back() needs at least one line. Even a missing file
// gets its one JSON line.
TEST_P(JsonOneFileTest, EndsAsKelvaneDoesForTheFile) {
  const test::Kelvane kelvane;
  const std::string path = test::Fixture(GetParam());
  const test::RunResult json = kelvane.RunSpectrum({"--json", path});
  const test::RunResult plain = kelvane.Run({path});
  EXPECT_EQ(json.status, plain.status);
  EXPECT_EQ(test::Lines(json.error).back(), test::Lines(plain.error).back());
  EXPECT_EQ(test::Lines(json.output).size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Files, JsonOneFileTest,
                         testing::Values("judged/amen-cbr128.mp3", "judged/amen-mp3128-to-320.mp3",
                                         "judged/text.mp3", "missing.mp3", "silent-128.mp3"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           // Drops the folder, as judged/text.mp3 becomes text.mp3; a name without
                           // a slash stays whole because npos + 1 is 0. GoogleTest wants names
                           // that are unique within the suite, so two cases must not differ in
                           // their folder alone.
                           std::string name = param.param.substr(param.param.find('/') + 1);
                           return test::FixtureTestName(name);
                         });

// In picture mode standard output must equal kelvane's byte for byte, so the assessment can only
// go to standard error.
TEST(JsonReport, APictureOfOneFileComesWithItsAssessmentOnStandardError) {
  const test::Kelvane kelvane;
  const test::ScratchFolder pictures;
  const std::string path = test::Fixture("judged/amen-mp3128-to-320.mp3");
  const test::RunResult drawn = kelvane.RunSpectrum({path, pictures / "picture.png"});
  EXPECT_EQ(drawn.output, kelvane.Run({path}).output);
  // The text stops after "16." so that every wall from 16.0 up to 17 kHz passes.
  EXPECT_NE(drawn.error.find("assessment of " + path + ": lossy-sourced, a wall at 16."),
            std::string::npos)
      << drawn.error;
}

// The page's rows without their pictures' cells, sorted.
std::vector<std::string> RowsWithoutPictures(const std::string& page) {
  std::vector<std::string> rows;
  for (const std::string& line : test::Lines(page)) {
    // Relies on the page having each file's row on a line of its own.
    if (!line.starts_with("<tr class=")) continue;
    // Cuts from the picture cell to the end of the row, the closing tag included. A row without
    // such a cell keeps its closing tag and so would not equal one that had it.
    rows.push_back(std::regex_replace(line, std::regex("<td class=\"picture\">.*</tr>$"), ""));
  }
  // Sorting makes the comparison one of content; the order of the rows on the two pages does not
  // count.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Draws a report while saving its JSON lines, builds a second page from those lines alone and
// compares the two. This shows that the lines carry all that a row displays apart from its
// picture.
TEST(JsonReport, APageFromTheLinesHasTheRowsOfTheFolderPage) {
  const test::Kelvane kelvane;
  const test::ScratchFolder report;
  const std::string folder = test::Fixture("judged");
  const test::RunResult json = kelvane.RunSpectrum({"--json", folder, report / "drawn"});
  test::WriteTextFile(report / "lines.json", json.output);
  const test::RunResult merged =
      kelvane.RunSpectrum({"--from-json", report / "lines.json", report / "merged"});
  EXPECT_EQ(merged.status, json.status);
  // The last line of standard error holds the result code, which must be the same when it is
  // worked out from the saved lines.
  EXPECT_EQ(test::Lines(merged.error).back(), test::Lines(json.error).back());
  EXPECT_TRUE(merged.output.empty());
  const std::vector<std::string> rows =
      RowsWithoutPictures(test::ReadTextFile(report / "merged/index.html"));
  // Guards the next comparison: two pages without any rows would also be equal.
  EXPECT_EQ(rows.size(), test::Lines(json.output).size());
  EXPECT_EQ(rows, RowsWithoutPictures(test::ReadTextFile(report / "drawn/index.html")));
  // Nothing but the page.
  EXPECT_EQ(test::FolderEntries(report / "merged").size(), 1U);
}

TEST(JsonReport, AMalformedLineIsNamedAndNothingIsWritten) {
  const test::Kelvane kelvane;
  const test::ScratchFolder report;
  const std::string line =
      test::Lines(kelvane.RunSpectrum({"--json", test::Fixture("genuine-128.mp3")}).output)[0];
  test::WriteTextFile(report / "lines.json", line + "\n\n" + line.substr(0, 40) + "\n");
  const test::RunResult merged =
      kelvane.RunSpectrum({"--from-json", report / "lines.json", report / "merged"});
  EXPECT_EQ(merged.status, 2);
  EXPECT_NE(
      merged.error.find("lines.json line 3 is not a line of kelvane-spectrum --json: not JSON"),
      std::string::npos)
      << merged.error;
  EXPECT_EQ(merged.error.find("ResultCode"), std::string::npos);
  // The one entry is lines.json, so the output folder was not even created before the bad line was
  // found.
  EXPECT_EQ(test::FolderEntries(report.path()).size(), 1U);
  // With the output folder left out the program must answer with its usage and status 2.
  const test::RunResult alone = kelvane.RunSpectrum({"--from-json", report / "lines.json"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.error.find("--from-json LINES OUTDIR"), std::string::npos) << alone.error;
}

// With no input named, the usage goes to standard error and standard output stays empty, so a
// reader of JSON lines gets nothing to misread.
TEST(JsonReport, WantsSomethingToCheck) {
  const test::Kelvane kelvane;
  const test::RunResult json = kelvane.RunSpectrum({"--json"});
  EXPECT_NE(json.status, 0);
  EXPECT_NE(json.error.find("--json FILE"), std::string::npos) << json.error;
  EXPECT_TRUE(json.output.empty());
}

}  // namespace
// Files of other formats, each with what the tool reads of it and its second opinion.
struct FormatCase {
  // The fixture's path below the fixtures folder; it also gives the test its name.
  std::string file;
  // Expected values as Field returns them, so a bit depth is the text 24 and not a number. The
  // assessment also decides which verdict the test expects.
  std::string format, codec, bitDepth, assessment;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as
// FormatCase. Failure messages then show the file instead of the object's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file; }

class JsonFormatTest : public testing::TestWithParam<FormatCase> {};

// Checks one file's line on its own. Every case must be a stereo file of a lossless format,
// because the channels and the null declared rate are fixed here and not part of the case.
TEST_P(JsonFormatTest, GivesTheFormatCodecBitDepthAndAssessment) {
  const test::Kelvane kelvane;
  const FormatCase& c = GetParam();
  const test::RunResult json = kelvane.RunSpectrum({"--json", test::Fixture(c.file)});
  const std::vector<std::string> lines = test::Lines(json.output);
  ASSERT_EQ(lines.size(), 1U) << json.output << json.error;
  EXPECT_EQ(Field(lines[0], "format"), c.format);
  EXPECT_EQ(Field(lines[0], "codec"), c.codec);
  EXPECT_EQ(Field(lines[0], "bit_depth"), c.bitDepth);
  EXPECT_EQ(Field(lines[0], "declared_kbps"), "null");  // lossless: no rate to judge
  EXPECT_EQ(Field(lines[0], "channels"), "2");
  EXPECT_EQ(Field(lines[0], "assessment"), c.assessment) << Field(lines[0], "reason");
  // A lossy source is a fake for the run's count; a genuine file is not.
  EXPECT_EQ(Field(lines[0], "verdict"), c.assessment == "lossy-sourced" ? "false" : "true");
  // A verdict's result code is no error's, though MP3's band table gives no estimate.
  EXPECT_EQ(json.error.find("ResultCode: -"), std::string::npos) << json.error;
  EXPECT_TRUE(kelvane.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, JsonFormatTest,
    testing::Values(
        FormatCase{"formats/genuine-44k.flac", "flac", "flac", "24", "consistent"},
        FormatCase{"formats/genuine-44k.aiff", "aiff", "pcm_s32be", "32", "consistent"},
        FormatCase{"formats/genuine-48k-24.wav", "wav", "pcm_s24le", "24", "consistent"},
        FormatCase{"formats/upsampled-48k.flac", "flac", "flac", "24", "consistent"},
        FormatCase{"formats/from-mp3-128.flac", "flac", "flac", "16", "lossy-sourced"},
        FormatCase{"formats/from-mp3-128.wav", "wav", "pcm_s16le", "16", "lossy-sourced"},
        // A name that says another format, or none: the content decides.
        FormatCase{"flac-inside.mp3", "flac", "flac", "24", "consistent"},
        FormatCase{"flac-without-extension", "flac", "flac", "24", "consistent"},
        // Damaged frames are passed over; a header that claims 4 GiB ends where the file does.
        FormatCase{"corrupt.flac", "flac", "flac", "24", "consistent"},
        FormatCase{"huge-header.wav", "wav", "pcm_s32le", "32", "consistent"}),
    [](const testing::TestParamInfo<FormatCase>& c) {
      // The extension stays in the name, unlike in FixtureTestName: genuine-44k.flac and
      // genuine-44k.aiff would otherwise give the same test name, which GoogleTest does not
      // accept.
      return test::TestName(c.param.file.substr(c.param.file.find('/') + 1));
    });

// The same file is assessed as consistent in the table above; its reason must still tell that the
// sound was recorded at a lower rate.
TEST(JsonReport, NamesTheUpsamplingOfA441KilohertzRecording) {
  const test::Kelvane kelvane;
  const test::RunResult json =
      kelvane.RunSpectrum({"--json", test::Fixture("formats/upsampled-48k.flac")});
  EXPECT_NE(Field(json.output, "reason").find("44.1 kHz recording, upsampled to 48.0 kHz"),
            std::string::npos)
      << json.output;
}

// kelvane itself still reads MP3 alone: other audio under an MP3's name is an input it cannot
// read, as before its tool decoded other formats.
TEST(JsonReport, KelvaneRefusesOtherAudioNamedMp3) {
  // The two programs must differ on the same files: kelvane reports code -4 without a verdict, and
  // kelvane-spectrum reads them and gives code 0.
  const test::Kelvane kelvane;
  for (const std::string name : {"flac-inside.mp3", "wave-inside.mp3"}) {
    const test::RunResult plain = kelvane.Run({test::Fixture(name)});
    EXPECT_NE(plain.output.find(",-1,-4,-1,null"), std::string::npos) << name << plain.output;
    const test::RunResult json = kelvane.RunSpectrum({"--json", test::Fixture(name)});
    EXPECT_EQ(Field(json.output, "code"), "0") << name;
  }
}

// A folder of several formats and other files: one JSON line and one page row per audio file,
// taken by extension or by content, with the count of each kind.
TEST(JsonReport, AMixedFolderGivesOneRowPerAudioFile) {
  // Copies seven files into one flat folder, so their names must differ without their folders, or
  // copy_file would fail. By kind they are 1 AIFF, 3 FLAC (one without an extension), 2 MP3 and 1
  // WAV.
  const test::Kelvane kelvane;
  const test::ScratchFolder mixed;
  const test::ScratchFolder report;
  for (const std::string name :
       {"formats/genuine-44k.flac", "formats/genuine-44k.aiff", "formats/genuine-48k-24.wav",
        "formats/from-mp3-128.flac", "genuine-128.mp3", "flac-without-extension", "text.mp3"}) {
    std::filesystem::copy_file(test::Fixture(name), mixed / std::filesystem::path(name).filename());
  }
  test::WriteTextFile(mixed / "notes.txt", "not audio\n");
  const test::RunResult json = kelvane.RunSpectrum({"--json", mixed.path(), report / "out"});
  const std::vector<std::string> lines = test::Lines(json.output);
  // text.mp3 holds no audio that can be read but counts among the seven through its extension;
  // notes.txt does not.
  EXPECT_EQ(lines.size(), 7U) << json.output;
  EXPECT_EQ(json.output.find("notes.txt"), std::string::npos);
  EXPECT_NE(json.error.find("took 7 audio files: 1 AIFF, 3 FLAC, 2 MP3, 1 WAV"), std::string::npos)
      << json.error;
  const std::string page = test::ReadTextFile(report / "out/index.html");
  std::size_t rows = 0;
  // Counts the path cells, one for each row; at + 1 moves past the cell just found, or the loop
  // would not end.
  for (std::size_t at = page.find("<td class=\"path\">"); at != std::string::npos;
       at = page.find("<td class=\"path\">", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 7U);
  // A lossless file has no declared rate, so its cell shows a word and carries -1 as the value to
  // sort by.
  EXPECT_NE(page.find("<td class=\"number declared\" data-sort=\"-1\">lossless</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"codec\" data-sort=\"pcm_s24le\">pcm_s24le</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"number bit-depth\" data-sort=\"24\">24</td>"),
            std::string::npos);
  EXPECT_NE(page.find("Taken: 1 AIFF, 3 FLAC, 2 MP3, 1 WAV"), std::string::npos);
  // The band table is MP3's: a lossless file's verdict says whose it is.
  EXPECT_NE(page.find("cut-off 16.76 kHz; judged by its assessment"), std::string::npos);
}

}  // namespace kelvane
