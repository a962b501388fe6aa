#include "analyzer/FilterGraphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

struct SegmentCase {
  std::int32_t processors;
  const char* segments;
};

class CheckOptionsTest : public testing::TestWithParam<SegmentCase> {};

// A check decodes in a segment a processor, at least one and at most eight, after the options of
// the patches before (so that a build part-way through the series takes the first of them).
TEST_P(CheckOptionsTest, GivesASegmentAProcessorUpToEight) {
  const std::vector<std::string> expected{"-decode_in_demuxer", "-filter_thread_queue_size", "64",
                                          "-decode_segments", GetParam().segments};
  EXPECT_EQ(CheckOptions(GetParam().processors), expected);
}

INSTANTIATE_TEST_SUITE_P(Processors, CheckOptionsTest,
                         testing::Values(SegmentCase{0, "1"}, SegmentCase{1, "1"},
                                         SegmentCase{2, "2"}, SegmentCase{7, "7"},
                                         SegmentCase{8, "8"}, SegmentCase{9, "8"},
                                         SegmentCase{15, "8"}, SegmentCase{256, "8"}));

}  // namespace
}  // namespace kelvane
