#include <string>
#include <vector>

#include "frontend/Program.h"
#include "frontend/ProgramMain.h"

int main(int argc, char** argv) {
  return kelvane::RunProgramMain(argc, argv, "kelvane", [](const std::vector<std::string>& args) {
    using Behaviour = kelvane::Program::Behaviour;
    const Behaviour behaviour = kelvane::Program::ChooseBehaviour(args);
    return kelvane::Invocation{
        .checksFiles = behaviour != Behaviour::kUsage && behaviour != Behaviour::kVersion,
        .run = [&args, behaviour](kelvane::Program::RunNotes& notes) {
          return kelvane::Program::Run(args, behaviour, notes);
        }};
  });
}
