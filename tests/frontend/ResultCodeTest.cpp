/*
 * Checks the 32-bit result word from both sides. BuildSuccessResult packs a mode and three numbers
 * into it, BuildErrorResult makes words for failures, and UnpackResult splits a word again. The
 * mode takes the top two bits and each number ten bits below it, a highest and c lowest. Mode
 * value 3 marks an error.
 */
#include <gtest/gtest.h>

#include "frontend/Program.h"
#include "frontend/ResultCode.h"

namespace kelvane {
namespace {

struct SuccessCase {
  std::uint8_t mode;
  std::uint32_t a, b, c;
  std::uint32_t word;
};

class BuildSuccessResultTest : public testing::TestWithParam<SuccessCase> {};

TEST_P(BuildSuccessResultTest, PacksTheFieldsBelowTheMode) {
  const SuccessCase& example = GetParam();
  // The function returns a signed word; the cast lets mode 2 examples, whose top bit is set, be
  // written as plain hex.
  EXPECT_EQ(static_cast<std::uint32_t>(
                Program::BuildSuccessResult(example.mode, example.a, example.b, example.c)),
            example.word);
}

// For 1, 500, 10, 40 the sum is 1 << 30, 500 << 20, 10 << 10 and 40, which is 0x5F402828. The -1
// case becomes a huge unsigned number and so is stored as 1023 too.
INSTANTIATE_TEST_SUITE_P(
    Examples, BuildSuccessResultTest,
    testing::Values(SuccessCase{1, 500, 10, 40, 0x5F402828},  // the usage text's example
                    SuccessCase{0, 0, 128, 128, 131200}, SuccessCase{0, 1, 128, 96, 1179744},
                    SuccessCase{0, 1, 1001, 320, 2096448},      // above 1000 is stored as 1023
                    SuccessCase{0, 0, 1000, 1000, 0x000FA3E8},  // 1000 is kept
                    SuccessCase{1, 0, 0, 0, 1073741824}, SuccessCase{2, 1500, 3, 0, 0xBFF00C00},
                    SuccessCase{2, 3, 1, 1, 0x80300401},
                    SuccessCase{0, 0, static_cast<std::uint32_t>(-1), 128, 0x000FFC80}),
    [](const testing::TestParamInfo<SuccessCase>& c) {
      return "Mode" + std::to_string(c.param.mode) + "_" + std::to_string(c.param.a) + "_" +
             std::to_string(c.param.b) + "_" + std::to_string(c.param.c);
    });

TEST(BuildSuccessResult, ModeTwoReadsAsNegative) {
  EXPECT_EQ(Program::BuildSuccessResult(2, 1500, 3, 0), -1074787328);
}

TEST(BuildSuccessResult, RejectsAModeAboveTwo) {
  try {
    Program::BuildSuccessResult(3, 0, 0, 0);
    // Reached only if nothing was thrown; without it a call that accepted mode 3 would pass.
    FAIL() << "no error for mode 3";
  } catch (const ModeError& error) {
    EXPECT_STREQ(error.what(), "Mode must <= 2");
    EXPECT_STREQ(ModeError::kParameterName, "mode");
  }
}

// The layout is read back as it was packed, whatever the mode.
TEST(UnpackResult, GivesBackTheModeAndTheFields) {
  // Capping loses the original number: 1001 comes back as 1023. In -1025, which is 0xFFFFFBFF,
  // only bit 10 is clear, so b is 1022 while a and c are 1023.
  const struct {
    std::int32_t word;
    Mode mode;
    std::uint32_t a, b, c;
  } cases[] = {
      {Program::BuildSuccessResult(1, 500, 10, 40), Mode::kAllFiles, 500, 10, 40},
      {Program::BuildSuccessResult(0, 1, 1001, 320), Mode::kSingleFile, 1, 1023, 320},
      {Program::BuildSuccessResult(2, 3, 1, 1), Mode::kMultiFiles, 3, 1, 1},
      {-1025, Mode::kError, 1023, 1022, 1023},
  };
  for (const auto& c : cases) {
    const ResultFields fields = UnpackResult(c.word);
    EXPECT_EQ(fields.mode, c.mode) << c.word;
    EXPECT_EQ(fields.a, c.a) << c.word;
    EXPECT_EQ(fields.b, c.b) << c.word;
    EXPECT_EQ(fields.c, c.c) << c.word;
  }
}

TEST(BuildErrorResult, KeepsNegativeCodesAndMarksOthersAsErrors) {
  EXPECT_EQ(Program::BuildErrorResult(-1025), -1025);
  EXPECT_EQ(Program::BuildErrorResult(-1), -1);
  // Zero has no sign to mark it as an error, so the top two bits are set: 0xC0000000, or
  // -1073741824.
  EXPECT_EQ(Program::BuildErrorResult(0), -1073741824);
  EXPECT_EQ(static_cast<std::uint32_t>(Program::BuildErrorResult(5)) >> 30, 3U);
}

}  // namespace
}  // namespace kelvane
