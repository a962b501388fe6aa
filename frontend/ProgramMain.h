#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Program.h"

namespace kelvane {

// What a program of the package does with its arguments: whether it checks files (and so
// reports its result code and an exit status from it), and the run itself, which returns the
// result code.
struct Invocation {
  bool checksFiles = false;
  std::function<std::int32_t(Program::RunNotes& notes)> run;
};

// The whole of a program's main: the watch for interruptions, the run that `choose` picks for
// the arguments (without the program's own name), and the exit status: the check's (0, 1 or 2), 2
// for a report that was lost, a shortfall of the run or a failure (named on standard error after
// `programName`), 128 + the signal for an interruption.
int RunProgramMain(const std::vector<std::string>& args, std::string_view programName,
                   const std::function<Invocation(const std::vector<std::string>&)>& choose);

}  // namespace kelvane
