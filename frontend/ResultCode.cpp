/*
 * Packs a mode and three counts or rates into one 32-bit word and takes them apart again. Mode 2
 * sets the sign bit, so a negative word is not by itself an error; the mode has to be read.
 */
#include "frontend/ResultCode.h"

namespace kelvane {
namespace {

constexpr std::uint32_t kLargestCount = 1000;
constexpr std::uint32_t kOverflowField = 1023;  // the largest 10-bit value
constexpr std::uint32_t kFieldMask = 0x3FF;
constexpr int kModeShift = 30;
constexpr int kFieldAShift = 20;
constexpr int kFieldBShift = 10;

// 1000 stays 1000 and 1001 becomes 1023, so a large value cannot spill into the neighbouring
// field.
std::uint32_t Field(std::uint32_t value) { return value > kLargestCount ? kOverflowField : value; }

}  // namespace

std::int32_t PackSuccessResult(std::uint8_t mode, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c) {
  if (mode > static_cast<std::uint8_t>(Mode::kMultiFiles)) throw ModeError();
  // Mode 1 with A = 5, B = 2 and C = 0 gives 0x40500800.
  const std::uint32_t word = (std::uint32_t{mode} << kModeShift) | (Field(a) << kFieldAShift) |
                             (Field(b) << kFieldBShift) | Field(c);
  return static_cast<std::int32_t>(word);
}

std::int32_t PackErrorResult(std::int32_t code) {
  if (code < 0) return code;
  // Unsigned arithmetic wraps: code 5 becomes 0xC0000005, whose top two bits are the error mode.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(code) -
                                   (std::uint32_t{1} << kModeShift));
}

ResultFields UnpackResult(std::int32_t word) {
  // Unsigned, so that the shift brings in zeros and not copies of the sign bit.
  const auto bits = static_cast<std::uint32_t>(word);
  return {static_cast<Mode>(bits >> kModeShift), (bits >> kFieldAShift) & kFieldMask,
          (bits >> kFieldBShift) & kFieldMask, bits & kFieldMask};
}

std::int32_t CheckFailureCode(std::int32_t frequency, std::int32_t realRate) {
  if (frequency < 0) return frequency;
  return realRate < 0 ? realRate : 0;
}

}  // namespace kelvane
