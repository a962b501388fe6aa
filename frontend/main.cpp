#include <exception>
#include <string>
#include <vector>

#include "frontend/ExitStatus.h"
#include "frontend/Program.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"

namespace {

constexpr int kFailureStatus = 2;

void ReportFailure(const std::string& message) {
  kelvane::platform::WriteStandardError("kelvane: " + message +
                                        std::string(kelvane::platform::kLineTerminator));
}

bool RunsCheck(kelvane::Program::Behaviour behaviour) {
  using Behaviour = kelvane::Program::Behaviour;
  return behaviour != Behaviour::kUsage && behaviour != Behaviour::kVersion;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = kelvane::platform::ProgramArguments(argc, argv);
  const kelvane::platform::InterruptWatch interruptWatch;
  try {
    const std::int32_t resultCode = kelvane::Program::Main(args);
    if (kelvane::platform::kExitValueHoldsWholeWord) return resultCode;
    if (!RunsCheck(kelvane::Program::ChooseBehaviour(args))) return resultCode;
    kelvane::platform::WriteStandardError(kelvane::ResultCodeLine(resultCode) +
                                          std::string(kelvane::platform::kLineTerminator));
    return kelvane::ExitStatusOfCheck(resultCode);
  } catch (const kelvane::platform::Interrupted& interruption) {
    return 128 + interruption.signal;
  } catch (const std::exception& failure) {
    ReportFailure(failure.what());
    return kFailureStatus;
  }
}
