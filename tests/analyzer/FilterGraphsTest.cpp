#include "analyzer/FilterGraphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

struct SegmentCase {
  std::int32_t processors;
  std::int32_t checks;
  const char* segments;
};

class CheckOptionsTest : public testing::TestWithParam<SegmentCase> {};

// A check decodes in a segment for each processor of its share among the checks at once, at least
// one (which decodes without segments) and at most four, after the options of the patches before
// (so that a build part-way through the series takes the first of them).
TEST_P(CheckOptionsTest, GivesASegmentForEachProcessorOfItsShareUpToFour) {
  const std::vector<std::string> expected{"-decode_in_demuxer", "-filter_thread_queue_size", "64",
                                          "-decode_segments", GetParam().segments};
  EXPECT_EQ(CheckOptions(GetParam().processors, GetParam().checks), expected);
}

INSTANTIATE_TEST_SUITE_P(Processors, CheckOptionsTest,
                         testing::Values(SegmentCase{0, 1, "1"}, SegmentCase{1, 1, "1"},
                                         SegmentCase{2, 1, "2"}, SegmentCase{3, 1, "3"},
                                         SegmentCase{4, 1, "4"}, SegmentCase{5, 1, "4"},
                                         SegmentCase{256, 1, "4"}, SegmentCase{7, 2, "3"},
                                         SegmentCase{16, 2, "4"}, SegmentCase{7, 6, "1"},
                                         SegmentCase{15, 8, "1"}, SegmentCase{4, 8, "1"},
                                         SegmentCase{8, 0, "4"}));

}  // namespace
}  // namespace kelvane
