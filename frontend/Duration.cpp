/*
 * Splits a duration into days, hours, minutes, seconds and 100-nanosecond units by integer
 * division alone, so nothing is ever rounded up.
 */
#include "frontend/Duration.h"

#include <cstdio>
#include <cstdlib>

namespace kelvane {

std::string FormatConstantDuration(std::chrono::nanoseconds duration) {
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  // Division truncates toward zero: 199 ns is 1 tick, and -50 ns is 0 ticks and so gets no minus
  // sign.
  const std::int64_t ticks = duration.count() / 100;
  const std::uint64_t magnitude = static_cast<std::uint64_t>(ticks < 0 ? -ticks : ticks);
  const std::uint64_t seconds = magnitude / kTicksPerSecond;
  const std::uint64_t fraction = magnitude % kTicksPerSecond;
  const std::uint64_t days = seconds / 86400;

  std::string text = ticks < 0 ? "-" : "";
  char part[32];
  if (days > 0) {
    std::snprintf(part, sizeof part, "%llu.", static_cast<unsigned long long>(days));
    text += part;
  }
  // For 90061 seconds the day part is "1." and this adds "01:01:01".
  std::snprintf(part, sizeof part, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600 % 24),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  text += part;
  if (fraction != 0) {
    std::snprintf(part, sizeof part, ".%07llu", static_cast<unsigned long long>(fraction));
    text += part;
  }
  return text;
}

}  // namespace kelvane
