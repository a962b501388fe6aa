#include <gtest/gtest.h>

#include "frontend/BatchCheck.h"
#include "frontend/Program.h"

namespace kelvane {
namespace {

TEST(SuggestedThreadCount, LeavesOneProcessorFreeAndNeverExceedsEight) {
  const std::pair<int, int> cases[] = {{1, 1}, {2, 1},  {3, 2},   {4, 3}, {8, 7},
                                       {9, 8}, {16, 8}, {128, 8}, {0, 1}};
  for (const auto& [processors, threads] : cases) {
    EXPECT_EQ(SuggestedThreadCount(processors), threads) << processors << " processors";
  }
}

TEST(SuggestedThreadCount, FollowsTheProcessorsOfThisProcess) {
  const int threads = Program::GetSuggestedThreadCount();
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 8);
}

}  // namespace
}  // namespace kelvane
