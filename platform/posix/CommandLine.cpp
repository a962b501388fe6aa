#include "platform/CommandLine.h"

namespace kelvane::platform {

// POSIX passes the arguments as they were typed; the program treats them as UTF-8 bytes.
std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace kelvane::platform
