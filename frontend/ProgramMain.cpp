#include "frontend/ProgramMain.h"

#include <exception>
#include <optional>

#include "frontend/ExitStatus.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"

namespace kelvane {
namespace {

constexpr int kFailureStatus = 2;

// A report that did not reach standard output, a folder walked only in part, or a run that could
// not do all it should have, is no success, whatever the checks found.
bool RunWasIncomplete(const Program::RunNotes& notes) {
  for (const std::string& shortfall : notes.shortfalls) platform::WriteProgramMessage(shortfall);
  if (const std::optional<std::string> reason = platform::LostOutputReason()) {
    platform::WriteProgramMessage("the output could not be written (" + *reason +
                                  "); it is incomplete");
    return true;
  }
  return notes.skippedEntries > 0 || !notes.shortfalls.empty();
}

}  // namespace

int RunProgramMain(const std::vector<std::string>& args, std::string_view programName,
                   const std::function<Invocation(const std::vector<std::string>&)>& choose) {
  platform::NameProgramInMessages(programName);
  const platform::InterruptWatch interruptWatch;
  try {
    const Invocation invocation = choose(args);
    Program::RunNotes notes;
    const std::int32_t resultCode = invocation.run(notes);
    // A closed standard output ends every behaviour alike, as the signal it stands for would.
    platform::ThrowIfInterrupted();
    const bool incomplete = RunWasIncomplete(notes);
    if (platform::kExitValueHoldsWholeWord) return resultCode;
    if (invocation.checksFiles) {
      platform::WriteStandardError(ResultCodeLine(resultCode) +
                                   std::string(platform::kLineTerminator));
    }
    if (incomplete) return kFailureStatus;
    return invocation.checksFiles ? ExitStatusOfCheck(resultCode) : resultCode;
  } catch (const platform::Interrupted& interruption) {
    return 128 + interruption.signal;
  } catch (const std::exception& failure) {
    platform::WriteProgramMessage(failure.what());
    return kFailureStatus;
  }
}

}  // namespace kelvane
