#include "frontend/ProgramMain.h"
#include "spectrum/SpectrumProgram.h"

int main(int argc, char** argv) {
  return kelvane::RunProgramMain(argc, argv, kelvane::kSpectrumProgramName,
                                 kelvane::ChooseSpectrumInvocation);
}
