#pragma once

#include <string_view>

#include "spectrum/ReportPage.h"

namespace kelvane {

// One JSON line of kelvane-spectrum --json read back into the page's row of its file (without
// pictures: the row's note says there are none). Fields it does not know are passed over, so
// that lines of a later version still read. Throws std::invalid_argument saying what is wrong
// with the line: not a JSON object, a field missing or of the wrong type, an unknown assessment
// or mode.
PageRow PageRowOfJson(std::string_view line);

}  // namespace kelvane
