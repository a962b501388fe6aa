/*
 * Checks the number of threads suggested for a number of processors, first from a table of plain
 * counts, then, on Linux, by asking Program from threads bound to one, three and ten processors.
 */
#include <gtest/gtest.h>
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <thread>
#include <utility>
#include <vector>

#include "frontend/BatchCheck.h"
#include "frontend/Program.h"

namespace kelvane {
namespace {

TEST(SuggestedThreadCount, LeavesOneProcessorFreeAndNeverExceedsEight) {
  // One less than the processors, held between 1 and 8: 4 gives 3, 0 still gives 1, and 128 gives
  // 8.
  const std::pair<int, int> cases[] = {{1, 1}, {2, 1},  {3, 2},   {4, 3}, {8, 7},
                                       {9, 8}, {16, 8}, {128, 8}, {0, 1}};
  for (const auto& [processors, threads] : cases) {
    EXPECT_EQ(SuggestedThreadCount(processors), threads) << processors << " processors";
  }
}

#if defined(__linux__)
// The processors counted are those the caller may run on: a thread bound to some of them sees
// only those.
TEST(SuggestedThreadCount, FollowsTheProcessorsOfTheCaller) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) processors.push_back(cpu);
  }
  for (const auto& [bound, threads] : {std::pair{1, 1}, {3, 2}, {10, 8}}) {
    if (static_cast<int>(processors.size()) < bound) continue;
    // Stays 0, which no row expects, if the binding fails.
    int suggested = 0;
    // Binding a short-lived thread leaves the test's own thread unbound for later rounds; join()
    // comes before suggested is read.
    std::thread([&, bound = bound] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (int i = 0; i < bound; ++i) CPU_SET(processors[i], &some);
      if (::pthread_setaffinity_np(::pthread_self(), sizeof some, &some) == 0) {
        suggested = Program::GetSuggestedThreadCount();
      }
    }).join();
    EXPECT_EQ(suggested, threads) << bound << " processors";
  }
}
#endif

}  // namespace
}  // namespace kelvane
