/*
 * Hands the program's arguments, name and chooser of runs to the shared main function, whose
 * result becomes the exit code.
 */
#include "frontend/ProgramMain.h"
#include "platform/CommandLine.h"
#include "spectrum/SpectrumProgram.h"

int main(int argc, char** argv) {
  return kelvane::RunProgramMain(kelvane::platform::ProgramArguments(argc, argv),
                                 kelvane::kSpectrumProgramName, kelvane::ChooseSpectrumInvocation);
}
