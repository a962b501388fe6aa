#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// Why a check gave no verdict, in words, for one of the error codes of a report line.
std::string CheckFailureReason(std::int32_t code);

}  // namespace kelvane
