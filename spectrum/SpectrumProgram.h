#pragma once

#include <string>
#include <vector>

#include "frontend/ProgramMain.h"

namespace kelvane {

// kelvane-spectrum: kelvane's check with pictures a person can read. Its run for the arguments
// (without the program's own name): the usage text, the version, one file's check and picture,
// or a folder's check with its report page.
Invocation ChooseSpectrumInvocation(const std::vector<std::string>& args);

extern const std::string_view kSpectrumUsageText;

// The name it gives itself in its messages.
inline constexpr std::string_view kSpectrumProgramName = "kelvane-spectrum";

}  // namespace kelvane
