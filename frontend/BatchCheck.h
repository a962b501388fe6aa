#pragma once

namespace kelvane {

// How many checks of a batch run at once for a number of available processors: all but one of
// them, at most 8, and at least 1.
int SuggestedThreadCount(int processors);

}  // namespace kelvane
