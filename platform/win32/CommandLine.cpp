#include "platform/CommandLine.h"

#include <windows.h>

// Needs the types of windows.h.
#include <shellapi.h>

#include "platform/win32/Utf8.h"

namespace kelvane::platform {

// The C runtime's argv is in the ANSI code page; the wide command line holds every character.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(Narrow(arguments[i]));
  ::LocalFree(arguments);
  return result;
}

}  // namespace kelvane::platform
