// Runs a program on Windows and prints the whole 32-bit exit value that GetExitCodeProcess
// returns, as "ExitWord: <signed> (0x<hex>)". Wine hands a Linux parent only the low 8 bits of
// an exit value, so the end-to-end tests read the word through this launcher.
#include <windows.h>

#include <cstdio>

#include "platform/CommandLine.h"
#include "platform/win32/Utf8.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kelvane::platform::ProgramArguments(argc, argv);
  if (arguments.empty()) return 2;
  std::wstring line =
      kelvane::platform::Widen(kelvane::platform::QuoteWindowsCommandLine(arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(kelvane::platform::Widen(arguments[0]).c_str(), line.data(), nullptr,
                        nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "ExitWord: cannot start %s\n", arguments[0].c_str());
    return 2;
  }
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD word = 0;
  ::GetExitCodeProcess(started.hProcess, &word);
  std::fflush(stdout);
  std::printf("ExitWord: %d (0x%08lX)\n", static_cast<int>(word), static_cast<unsigned long>(word));
  return 0;
}
