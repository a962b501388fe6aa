#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// Why a check gave no verdict, in words, for one of the error codes of a report line.
std::string CheckFailureReason(std::int32_t code);

// The error code of a report line's values, or 0 when the check gave a verdict.
std::int32_t CheckFailureCode(std::int32_t frequency, std::int32_t realRate);

}  // namespace kelvane
