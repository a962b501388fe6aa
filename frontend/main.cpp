/*
 * Passes the arguments to Program::Main and returns its exit value.
 */
#include "frontend/Program.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
  return kelvane::Program::Main(kelvane::platform::ProgramArguments(argc, argv));
}
