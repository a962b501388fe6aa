#pragma once

#include <cstdint>
#include <stdexcept>

namespace kelvane {

// The mode of a result code: its top two bits.
enum class Mode : std::uint8_t { kSingleFile = 0, kAllFiles = 1, kMultiFiles = 2, kError = 3 };

// A result code asked for with a mode that does not exist: a programming error.
class ModeError : public std::invalid_argument {
 public:
  ModeError() : std::invalid_argument("Mode must <= 2") {}
  static constexpr const char* kParameterName = "mode";
};

// The layout of the 32-bit result code, in one place: the mode in bits 31-30, then three 10-bit
// fields A, B and C. A value above 1000 is stored as 1023.
struct ResultFields {
  Mode mode;
  std::uint32_t a, b, c;
};

// Packs a success word (modes 0 to 2; throws ModeError for others).
std::int32_t PackSuccessResult(std::uint8_t mode, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c);
// A negative code as it is; any other code with the error mode's bits set.
std::int32_t PackErrorResult(std::int32_t code);
ResultFields UnpackResult(std::int32_t word);

// The error code of a check's report values: the measurement's, else the estimate's; 0 when the
// check gave a verdict.
std::int32_t CheckFailureCode(std::int32_t frequency, std::int32_t realRate);

}  // namespace kelvane
