#include "frontend/ExitStatus.h"

#include <cstdio>

namespace kelvane {

int ExitStatusOfCheck(std::int32_t resultCode) {
  constexpr int kNothingWrong = 0;
  constexpr int kFakeFound = 1;
  constexpr int kCheckFailed = 2;
  const auto word = static_cast<std::uint32_t>(resultCode);
  const std::uint32_t mode = word >> 30;
  const std::uint32_t fieldA = (word >> 20) & 0x3FF;
  const std::uint32_t fieldB = (word >> 10) & 0x3FF;
  const std::uint32_t fieldC = word & 0x3FF;
  if (mode == 3) return kCheckFailed;
  if (mode == 0) return fieldA == 0 ? kNothingWrong : kFakeFound;
  if (fieldC > 0) return kCheckFailed;
  return fieldB > 0 ? kFakeFound : kNothingWrong;
}

std::string ResultCodeLine(std::int32_t resultCode) {
  char line[64];
  std::snprintf(line, sizeof line, "ResultCode: %d (0x%08X)", resultCode,
                static_cast<unsigned>(resultCode));
  return line;
}

}  // namespace kelvane
