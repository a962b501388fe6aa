#pragma once

#include <chrono>
#include <string>

namespace kelvane {

// [-][d.]hh:mm:ss[.fffffff]: the day count and a point only when there is a day, seven digits of
// 100-nanosecond units only when the fraction is not zero (for example 00:01:05.2500000).
std::string FormatConstantDuration(std::chrono::nanoseconds duration);

}  // namespace kelvane
