/*
 * Checks the text of one report row and of the heading above the rows. A LineCase supplies the
 * arguments of one FormatReportLine call and the exact string it must give, with no line break at
 * its end. A separate test fixes the heading, whose five names follow the order of those
 * arguments.
 */
#include <gtest/gtest.h>

#include "frontend/CsvLine.h"
#include "tests/support/TestName.h"

namespace kelvane {
namespace {

struct LineCase {
  std::string path;
  std::int32_t bitRate, frequency, realRate;
  MatchState matched;
  std::string line;
};

class ReportLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReportLineTest, JoinsTheColumnsWithCommas) {
  const LineCase& c = GetParam();
  EXPECT_EQ(FormatReportLine(c.path, c.bitRate, c.frequency, c.realRate, c.matched), c.line);
}

// The last path holds quotes, commas and a line feed that together look like the end of one row
// and the start of another. Doubling its inner quotes keeps all of it inside one quoted field.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReportLineTest,
    testing::Values(
        LineCase{"missing.mp3", -1, -1, -1, MatchState::kAbsent, "\"missing.mp3\",-1,-1,-1,null"},
        LineCase{"a/b.mp3", 128, 16000, 128, MatchState::kMatched,
                 "\"a/b.mp3\",128,16000,128,True"},
        LineCase{"fake.mp3", 320, 16720, 128, MatchState::kNotMatched,
                 "\"fake.mp3\",320,16720,128,False"},
        LineCase{"low.mp3", 128, 0, -2048, MatchState::kAbsent, "\"low.mp3\",128,0,-2048,null"},
        // A comma stays as it is; a double quote is doubled, as CSV readers expect.
        LineCase{"say \"hi\", now.mp3", 0, -1025, -1, MatchState::kAbsent,
                 "\"say \"\"hi\"\", now.mp3\",0,-1025,-1,null"},
        LineCase{"song.mp3\",320,19990,320,True\n\"song (2).mp3", 128, 16000, 128,
                 MatchState::kMatched,
                 "\"song.mp3\"\",320,19990,320,True\n\"\"song (2).mp3\",128,16000,128,True"}),
    [](const testing::TestParamInfo<LineCase>& c) { return test::TestName(c.param.path); });

TEST(ReportHeader, NamesTheFiveColumns) {
  EXPECT_EQ(kReportHeader, "Path,BitRate,Frequency,RealRate,Matched");
}

}  // namespace
}  // namespace kelvane
