/*
 * Reduces a packed result code to a small exit status and formats the whole word as text, since
 * the status alone loses the counts.
 */
#include "frontend/ExitStatus.h"

#include <cstdio>

#include "frontend/ResultCode.h"

namespace kelvane {

int ExitStatusOfCheck(std::int32_t resultCode) {
  constexpr int kNothingWrong = 0;
  constexpr int kFakeFound = 1;
  constexpr int kCheckFailed = 2;
  const ResultFields fields = UnpackResult(resultCode);
  switch (fields.mode) {
    case Mode::kError:
      return kCheckFailed;
    case Mode::kSingleFile:
      return fields.a == 0 ? kNothingWrong : kFakeFound;
    case Mode::kAllFiles:
    case Mode::kMultiFiles:
      break;
  }
  // Failures outrank fakes: B = 3 with C = 1 gives 2, not 1.
  if (fields.c > 0) return kCheckFailed;
  return fields.b > 0 ? kFakeFound : kNothingWrong;
}

std::string ResultCodeLine(std::int32_t resultCode) {
  char line[64];
  // The cast shows the same bits unsigned, so -1 prints as "-1 (0xFFFFFFFF)".
  std::snprintf(line, sizeof line, "ResultCode: %d (0x%08X)", resultCode,
                static_cast<unsigned>(resultCode));
  return line;
}

}  // namespace kelvane
