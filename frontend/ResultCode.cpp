#include "frontend/ResultCode.h"
#include "frontend/Program.h"

namespace kelvane {
namespace {

constexpr std::uint32_t kLargestCount = 1000;
constexpr std::uint32_t kOverflowField = 1023;  // the largest 10-bit value

std::uint32_t Field(std::uint32_t value) { return value > kLargestCount ? kOverflowField : value; }

}  // namespace

std::int32_t Program::BuildSuccessResult(std::uint8_t mode, std::uint32_t a, std::uint32_t b,
                                         std::uint32_t c) {
  if (mode > kMultiFilesMode) throw ModeError();
  const std::uint32_t word =
      (std::uint32_t{mode} << 30) | (Field(a) << 20) | (Field(b) << 10) | Field(c);
  return static_cast<std::int32_t>(word);
}

std::int32_t Program::BuildErrorResult(std::int32_t code) {
  if (code < 0) return code;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(code) - (std::uint32_t{1} << 30));
}

}  // namespace kelvane
