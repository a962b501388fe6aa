#include <exception>
#include <optional>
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

// A report that did not reach standard output, or a folder walked only in part, is no success,
// whatever the checks found.
bool RunWasIncomplete(const kelvane::Program::RunNotes& notes) {
  if (const std::optional<std::string> reason = kelvane::platform::LostOutputReason()) {
    ReportFailure("the output could not be written (" + *reason + "); it is incomplete");
    return true;
  }
  return notes.skippedEntries > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = kelvane::platform::ProgramArguments(argc, argv);
  const kelvane::platform::InterruptWatch interruptWatch;
  try {
    const kelvane::Program::Behaviour behaviour = kelvane::Program::ChooseBehaviour(args);
    kelvane::Program::RunNotes notes;
    const std::int32_t resultCode = kelvane::Program::Run(args, behaviour, notes);
    // A closed standard output ends every behaviour alike, as the signal it stands for would.
    kelvane::platform::ThrowIfInterrupted();
    const bool incomplete = RunWasIncomplete(notes);
    if (kelvane::platform::kExitValueHoldsWholeWord) return resultCode;
    if (RunsCheck(behaviour)) {
      kelvane::platform::WriteStandardError(kelvane::ResultCodeLine(resultCode) +
                                            std::string(kelvane::platform::kLineTerminator));
    }
    if (incomplete) return kFailureStatus;
    return RunsCheck(behaviour) ? kelvane::ExitStatusOfCheck(resultCode) : resultCode;
  } catch (const kelvane::platform::Interrupted& interruption) {
    return 128 + interruption.signal;
  } catch (const std::exception& failure) {
    ReportFailure(failure.what());
    return kFailureStatus;
  }
}
