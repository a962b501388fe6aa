/*
 * Checks how a packed result word is reduced to an exit status, and how the same word is printed
 * as text.
 */
#include <gtest/gtest.h>

#include "frontend/ExitStatus.h"
#include "frontend/Program.h"

namespace kelvane {
namespace {

TEST(ExitStatusOfCheck, TellsNothingWrongFromFakeFromFailure) {
  struct Case {
    std::int32_t word;
    int status;
  };
  // In mode 0 a nonzero first field gives 1. In modes 1 and 2 the last field outranks the one
  // before it: 3 and 1 give 2, while 3 and 0 give 1.
  const Case cases[] = {
      {Program::BuildSuccessResult(0, 0, 128, 128), 0},
      {Program::BuildSuccessResult(0, 1, 128, 96), 1},
      {-1, 2},
      {-2048, 2},
      {Program::BuildSuccessResult(1, 0, 0, 0), 0},
      {Program::BuildSuccessResult(1, 50, 0, 0), 0},
      {Program::BuildSuccessResult(1, 50, 3, 0), 1},
      {Program::BuildSuccessResult(1, 50, 3, 1), 2},
      {Program::BuildSuccessResult(2, 3, 1, 1), 2},  // negative as a signed word, still mode 2
      {Program::BuildSuccessResult(2, 3, 1, 0), 1},
      {Program::BuildSuccessResult(2, 1500, 0, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitStatusOfCheck(c.word), c.status) << c.word;
}

TEST(ResultCodeLine, ShowsTheWordSignedAndInHex) {
  EXPECT_EQ(ResultCodeLine(1598040104), "ResultCode: 1598040104 (0x5F402828)");
  // The hex form shows the 32-bit two's complement pattern, so -1 is eight F digits.
  EXPECT_EQ(ResultCodeLine(-1), "ResultCode: -1 (0xFFFFFFFF)");
  EXPECT_EQ(ResultCodeLine(-2144336895), "ResultCode: -2144336895 (0x80300401)");
}

}  // namespace
}  // namespace kelvane
