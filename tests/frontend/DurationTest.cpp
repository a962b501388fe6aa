/*
 * Pins down how FormatConstantDuration writes a duration: a minus if negative, days and a dot from
 * one day up, two digits each for hours, minutes and seconds, and seven fraction digits unless all
 * would be zero.
 */
#include <gtest/gtest.h>

#include "frontend/Duration.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;

struct DurationCase {
  std::chrono::nanoseconds duration;
  std::string text;
};

class ConstantDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(ConstantDurationTest, Formats) {
  EXPECT_EQ(FormatConstantDuration(GetParam().duration), GetParam().text);
}

// 50h is 2 days and 2 hours, hence "2.02"; 5ms is 50000 units of 100 ns, padded to "0050000".
INSTANTIATE_TEST_SUITE_P(
    Durations, ConstantDurationTest,
    testing::Values(DurationCase{0ns, "00:00:00"}, DurationCase{65250ms, "00:01:05.2500000"},
                    DurationCase{1h + 2min + 3s, "01:02:03"},
                    DurationCase{100ns, "00:00:00.0000001"},
                    DurationCase{99ns, "00:00:00"},  // below one 100-nanosecond unit
                    DurationCase{24h, "1.00:00:00"},
                    DurationCase{50h + 1s + 5ms, "2.02:00:01.0050000"},
                    DurationCase{-1500ms, "-00:00:01.5000000"}),
    [](const testing::TestParamInfo<DurationCase>& c) {
      const auto count = c.param.duration.count();
      // GoogleTest names take no minus sign, so -1500ms becomes "Minus1500000000ns".
      return (count < 0 ? "Minus" : "") + std::to_string(count < 0 ? -count : count) + "ns";
    });

}  // namespace
}  // namespace kelvane
