#include "platform/Interrupt.h"

#include <windows.h>

#include <csignal>

namespace kelvane::platform {
namespace {

// Ctrl-C is an interrupt; Ctrl-Break, closing the console and logging off ask the program to end.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  RequestInterrupt(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

InterruptWatch::~InterruptWatch() { ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

}  // namespace kelvane::platform
