#include "tests/support/StandIn.h"

namespace kelvane::test {

std::string StandInScript(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

}  // namespace kelvane::test
