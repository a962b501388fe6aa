/*
 * Checks that the FFmpeg image embedded in the program equals the image file it is compared with.
 */
#include <gtest/gtest.h>

#include "analyzer/Resource.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

TEST(Resource, HoldsTheFfmpegImageByteForByte) {
  const std::string image = test::ReadTextFile(KELVANE_FFMPEG_IMAGE);
  const auto embedded = Resource::ffmpeg();
  ASSERT_GT(image.size(), 1000000U);
  // Must stop the test on a mismatch, because std::equal below reads as many bytes of the file's
  // image as the embedded one has.
  ASSERT_EQ(embedded.size(), image.size());
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(),
                         reinterpret_cast<const std::uint8_t*>(image.data())));
}

}  // namespace
}  // namespace kelvane
