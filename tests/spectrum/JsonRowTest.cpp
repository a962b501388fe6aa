/*
 * Reads lines of JSON back into the rows of a report page. Most tests that expect a row make their
 * line with the real writer, JsonLine, and so check the round trip; the others use handwritten
 * text for what the writer would not produce. One test carries a row on into ReportPage to see
 * that its text is escaped there. The last group feeds malformed lines and compares the whole
 * message of the std::invalid_argument that each must cause.
 */
#include "spectrum/JsonRow.h"

#include <gtest/gtest.h>

#include <string>

#include "analyzer/ErrorCodes.h"
#include "analyzer/SecondOpinion.h"
#include "spectrum/JsonLine.h"

namespace kelvane {
namespace {

// Declared early because a test above the definition needs it; the body stands beside the
// malformed cases, its main users.
std::string With(const std::string& field, const std::string& value);

// The numbers go in the order declared rate, cut-off, estimate. The last two may hold an error
// code instead of a value.
std::string LineOf(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                   std::int32_t realRate, MatchState matched, const SecondOpinion& opinion) {
  return JsonLine({path, bitRate, frequency, realRate, matched, opinion});
}

SecondOpinion LossyOpinion() {
  SecondOpinion opinion;
  opinion.header = {.frame = true, .layer = 3, .channels = 1, .mode = EncodingMode::kVariable};
  opinion.sampleRate = 48000;
  opinion.assessment = {AssessmentKind::kLossySourced, 20500, 128, "a wall at 16.6 kHz"};
  return opinion;
}

TEST(PageRowOfJson, ReadsBackTheRowOfAFileWithAVerdict) {
  const std::string path = "m\xC3\xBAsica/<b>\"x\"\n.mp3";
  // The name mixes valid UTF-8, markup, quotes and a newline, so it comes back whole only if
  // writer and reader agree on every escape.
  const PageRow row =
      PageRowOfJson(LineOf(path, 320, 16610, 128, MatchState::kNotMatched, LossyOpinion()));
  EXPECT_TRUE(row.checked);
  EXPECT_EQ(row.path, path);
  EXPECT_EQ(row.matched, MatchState::kNotMatched);
  EXPECT_EQ(row.bitRate, 320);
  EXPECT_EQ(row.frequency, 16610);
  EXPECT_EQ(row.realRate, 128);
  EXPECT_EQ(row.sampleRate, 48000);
  EXPECT_EQ(row.channels, 1);
  EXPECT_EQ(row.mode, EncodingMode::kVariable);
  EXPECT_EQ(row.assessment, "lossy-sourced");
  EXPECT_EQ(row.assessmentReason, "a wall at 16.6 kHz");
  // A line carries no picture names, so the row has a note in place of a picture.
  EXPECT_TRUE(row.picture.empty());
  EXPECT_EQ(row.note, "no picture");
}

// Each byte of a name that is not UTF-8 comes back as it was, whatever stands around it.
TEST(PageRowOfJson, GivesBackTheBytesOfANameThatIsNotUtf8) {
  const std::string names[] = {"\x80\xBF\xC0\xFF.mp3", "caf\xC3\xA9 \xE9.mp3",
                               "a\\u00e9\\\xFF\"\\.mp3", "\xF0\x9F\x8E\xB5\xED\xA0\x80",
                               "tab\tnew\n\x7F"};
  for (const std::string& name : names) {
    const std::string line = LineOf(name, 320, 16610, 128, MatchState::kNotMatched, LossyOpinion());
    EXPECT_EQ(PageRowOfJson(line).path, name) << line;
  }
  // A character that the reading uses as its mark, there in a name itself, is kept as it is; so
  // is an escape of a character below U+0080.
  EXPECT_EQ(PageRowOfJson(With("path", "\"\xF4\x8F\xB2\x80 \\u00e9\"")).path,
            "\xF4\x8F\xB2\x80 \xC3\xA9");
  // Below U+0080 a character and its UTF-8 byte are the same, so these escapes have just one
  // reading.
  EXPECT_EQ(PageRowOfJson(With("path", "\"\\u0041\\u007f\"")).path, "A\x7F");
}

TEST(PageRowOfJson, KeepsTheErrorCodeOfAFailedCheck) {
  SecondOpinion opinion;
  opinion.assessment.reason = "no MPEG audio";
  const PageRow row = PageRowOfJson(
      LineOf("text.mp3", -1, error::kInputFileError, -1, MatchState::kAbsent, opinion));
  EXPECT_EQ(row.matched, MatchState::kAbsent);
  // With `cutoff_hz` null, the line's code goes back to the cut-off's place and the estimate is
  // -1, as in the row before it was written.
  EXPECT_EQ(row.frequency, error::kInputFileError);
  EXPECT_EQ(row.realRate, -1);
  EXPECT_EQ(row.bitRate, -1);
  EXPECT_EQ(row.mode, EncodingMode::kUnknown);
  EXPECT_EQ(row.assessment, "unreliable");
  // The page says why in words, as it does for the folder's own check.
  EXPECT_EQ(VerdictReason(row), VerdictReason({.frequency = error::kInputFileError}));
}

TEST(PageRowOfJson, KeepsTheEstimatesErrorCodeWhenTheCutoffWasFound) {
  SecondOpinion opinion;
  opinion.assessment.reason = "silent";
  const PageRow row = PageRowOfJson(
      LineOf("silent.mp3", 128, 0, error::kFrequencyTooLow, MatchState::kAbsent, opinion));
  EXPECT_EQ(row.frequency, 0);
  // Here the line has a cut-off, 0, so the code belongs to the estimate. Taking 0 for a missing
  // value would put the code in the wrong field and change the reason shown.
  EXPECT_EQ(row.realRate, error::kFrequencyTooLow);
  EXPECT_EQ(VerdictReason(row),
            VerdictReason({.frequency = 0, .realRate = error::kFrequencyTooLow}));
}

TEST(PageRowOfJson, PassesOverFieldsItDoesNotKnow) {
  // The unknown fields stand at both ends, and the last one nests an object in an array, so the
  // reader has to pass over whole values and not just up to the next comma.
  const PageRow row = PageRowOfJson(
      R"({"container":"flac","path":"a.mp3","verdict":true,"code":0,"cutoff_hz":19000,)"
      R"("estimate_kbps":192,"declared_kbps":192,"assessment":"consistent","reason":"r",)"
      R"("depth":[16,{"x":null}]})");
  EXPECT_EQ(row.path, "a.mp3");
  EXPECT_EQ(row.matched, MatchState::kMatched);
  EXPECT_EQ(row.sampleRate, -1);
  // An earlier version's line, without the codec's fields, has them unread.
  EXPECT_EQ(row.codec, "");
  EXPECT_EQ(row.bitDepth, -1);
}

TEST(PageRowOfJson, ReadsBackTheCodecAndBitDepth) {
  SecondOpinion opinion = LossyOpinion();
  opinion.stream.format = "flac";
  opinion.stream.codec = "flac";
  opinion.stream.bitDepth = 24;
  const PageRow row =
      PageRowOfJson(LineOf("a.flac", -1, 16610, 128, MatchState::kNotMatched, opinion));
  EXPECT_EQ(row.codec, "flac");
  EXPECT_EQ(row.bitDepth, 24);
  // A lossless file declares no bit rate: the -1 is written as null and read back as -1.
  EXPECT_EQ(row.bitRate, -1);
}

// Names in the lines come from other machines: whatever they hold, the page shows them as text.
TEST(PageRowOfJson, AHostileNameIsOnlyTextOnThePage) {
  const std::string line =
      R"({"path":"<script>alert(1)</script>\u202e3pm.eniuneg\"><img src=x onerror=alert(2)>",)"
      R"("verdict":false,"code":0,"cutoff_hz":16000,"estimate_kbps":128,"declared_kbps":320,)"
      R"("assessment":"lossy-sourced","reason":"<b onmouseover=alert(3)>"})";
  const std::vector<PageRow> rows{PageRowOfJson(line)};
  const std::string page =
      ReportPage("lines.json", rows, rows.size(), {.date = "d", .version = "v", .nonce = "n0"});
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b "), std::string::npos);
  // The character itself must not reach the page; the next check finds its code point spelled out
  // in its place.
  EXPECT_EQ(page.find("\u202E"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;<span class=\"hidden\">&lt;U+202E&gt;"
                      "</span>3pm.eniuneg&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"),
            std::string::npos);
  // No picture to link to: the row says so.
  EXPECT_NE(page.find("<td class=\"picture\">no picture</td>"), std::string::npos);
}

struct MalformedCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  std::string name;
  std::string line;
  // The complete message, not a part of it.
  std::string why;
};

class MalformedLineTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLineTest, IsRejectedSayingWhy) {
  try {
    PageRowOfJson(GetParam().line);
    // FAIL records the failure and returns, so a line that is accepted does not reach the handler.
    // An exception of another type is not caught here and fails the test too.
    FAIL() << "accepted: " << GetParam().line;
  } catch (const std::invalid_argument& rejected) {
    EXPECT_EQ(rejected.what(), GetParam().why);
  }
}

// A line with every field right, and one of them changed.
std::string With(const std::string& field, const std::string& value) {
  std::string line =
      R"({"path":"a.mp3","verdict":false,"code":0,"cutoff_hz":16000,"estimate_kbps":128,)"
      R"("declared_kbps":320,"sample_rate":44100,"channels":2,"mode":"cbr",)"
      R"("assessment":"consistent","reason":"r"})";
  // The field must be one of those in the line above, since the result of the search is not
  // checked.
  const std::size_t start = line.find("\"" + field + "\":");
  // The 3 stands for the two quotes and the colon: for `path`, found at 1, the value starts at 1 +
  // 4 + 3 = 8.
  const std::size_t valueStart = start + field.size() + 3;
  // This works because no value in the line above contains a comma or a brace. For the last field
  // the end is the closing brace, which stays when the field is left out.
  const std::size_t end = line.find_first_of(",}", valueStart);
  // Left out with the comma before it, or for the first field the one after it.
  if (value.empty()) return start > 1 ? line.erase(start - 1, end - start + 1) : line.erase(1, end);
  // The value goes in as raw JSON, so a string must bring its own quotes. It may also bring
  // further fields: the cases for `codec` and `bit_depth` add theirs behind the value of `mode`.
  return line.replace(valueStart, end - valueStart, value);
}

// The cases go from text that is not JSON, through missing fields and wrong types, to values that
// contradict each other, such as a verdict with an error code. The rate 4294967616 is 2^32 + 320:
// cut down to 32 bits it would pass for a plausible 320, so the range has to be checked before the
// conversion.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedLineTest,
    testing::Values(
        MalformedCase{"Empty", " ", "not JSON"},
        MalformedCase{"CutShort", R"({"path":"a.mp3")", "not JSON"},
        MalformedCase{"NotUtf8", "{\"path\":\"\xC0\xAF\"}", "not JSON"},
        MalformedCase{"TwoObjects", R"({"path":"a"}{"path":"b"})", "not JSON"},
        MalformedCase{"AnArray", R"(["a.mp3"])", "not a JSON object"},
        MalformedCase{"NoPath", With("path", ""), "no \"path\" field"},
        MalformedCase{"PathANumber", With("path", "7"), "\"path\" is not a string"},
        MalformedCase{"VerdictAString", With("verdict", "\"false\""),
                      "\"verdict\" is not true, false or null"},
        MalformedCase{"CodeAFraction", With("code", "-4.5"), "\"code\" is not a 32-bit integer"},
        MalformedCase{"CodePositive", With("code", "3"), "\"code\" is positive"},
        MalformedCase{"RateTooLarge", With("declared_kbps", "4294967616"),
                      "\"declared_kbps\" is not a 32-bit integer"},
        MalformedCase{"RateNegative", With("estimate_kbps", "-1"), "\"estimate_kbps\" is negative"},
        MalformedCase{
            "VerdictWithoutCutoff", With("cutoff_hz", "null"),
            "a file with a verdict needs \"cutoff_hz\", \"estimate_kbps\" and the code 0"},
        MalformedCase{
            "VerdictWithErrorCode", With("code", "-4"),
            "a file with a verdict needs \"cutoff_hz\", \"estimate_kbps\" and the code 0"},
        MalformedCase{"FailureWithoutCode",
                      R"({"path":"a.mp3","verdict":null,"code":0,"cutoff_hz":null,)"
                      R"("assessment":"unreliable","reason":"r"})",
                      "a file without a verdict has no error code"},
        MalformedCase{"UnknownAssessment", With("assessment", "\"fake\""),
                      "\"assessment\" is not consistent, lossy-sourced or unreliable"},
        MalformedCase{"UnknownMode", With("mode", "\"vbr2\""),
                      "\"mode\" is not cbr, vbr, abr or null"},
        MalformedCase{"NoReason", With("reason", ""), "no \"reason\" field"},
        MalformedCase{"CodecANumber", With("mode", "\"cbr\",\"codec\":3"),
                      "\"codec\" is not a string"},
        MalformedCase{"BitDepthText", With("mode", "\"cbr\",\"bit_depth\":\"24\""),
                      "\"bit_depth\" is not a 32-bit integer"}),
    [](const testing::TestParamInfo<MalformedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kelvane
