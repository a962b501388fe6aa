#include "tests/support/StandIn.h"

namespace kelvane::test {

// The preamble names the last argument, where the tool writes its picture: "$picture".
std::string StandInScript(const std::string& body) {
  return "#!/bin/sh\nfor picture; do :; done\n" + body + "\n";
}

}  // namespace kelvane::test
