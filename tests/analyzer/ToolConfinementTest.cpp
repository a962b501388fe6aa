#include "analyzer/ToolConfinement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvane {
namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;
// Decoded, an MPEG audio file grows at most about 200 times; the picture is 130 KB at most.
constexpr std::uint64_t kLargestGrowth = 200;
constexpr std::uint64_t kPictureBytes = 130 * 1024;

struct InputCase {
  const char* name;
  std::uint64_t bytes;
};

class ToolConfinementTest : public testing::TestWithParam<InputCase> {};

// What the tool writes for an input of any size (its decoded samples past the memory bound, and
// the picture) stays under the file-size limit, and the memory limit does not depend on the input.
TEST_P(ToolConfinementTest, LeavesRoomForTheDecodedInputAndThePicture) {
  const std::uint64_t bytes = GetParam().bytes;
  const platform::Confinement confinement = ToolConfinement(true, bytes);
  EXPECT_TRUE(confinement.enabled);
  EXPECT_GT(confinement.fileSizeBytes, kLargestGrowth * bytes + kPictureBytes);
  EXPECT_EQ(confinement.memoryBytes, ToolConfinement(true, 0).memoryBytes);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ToolConfinementTest,
                         testing::Values(InputCase{"VersionQuery", 0},
                                         InputCase{"ShortSong", 64 * 1024},
                                         InputCase{"Album", 200 * kMebibyte},
                                         InputCase{"FourGigabytes", 4096 * kMebibyte}),
                         [](const testing::TestParamInfo<InputCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(ToolConfinement, IsOffForAToolThatCannotBeConfined) {
  EXPECT_FALSE(ToolConfinement(false, 1024).enabled);
}

}  // namespace
}  // namespace kelvane
