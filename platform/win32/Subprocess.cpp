#include "platform/Subprocess.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <system_error>
#include <utility>

#include "platform/ChildRegistry.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/win32/Confinement.h"
#include "platform/win32/Utf8.h"

namespace kelvane::platform {
namespace {

// An inheritable copy of one of the program's own standard handles (nothing when it has none).
HANDLE InheritableCopy(DWORD stream) {
  const HANDLE original = ::GetStdHandle(stream);
  HANDLE copy = nullptr;
  if (original == nullptr || original == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Only the handles in the list are inherited by the child, not every inheritable handle that
// another thread holds open at that moment.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    std::erase(handles_, nullptr);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ThrowSystemError("cannot prepare a child process");
    }
  }
  ~InheritedHandles() { ::DeleteProcThreadAttributeList(list_); }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Whether a variable's name begins with the prefix (compared without case, as Windows compares
// variable names).
bool NameBeginsWith(std::wstring_view variable, std::string_view prefix) {
  const std::wstring wide = Widen(prefix);
  return variable.size() >= wide.size() &&
         ::CompareStringOrdinal(variable.data(), static_cast<int>(wide.size()), wide.data(),
                                static_cast<int>(wide.size()), TRUE) == CSTR_EQUAL;
}

// The program's environment block without the variables whose names begin with one of the
// prefixes, with the variables that are set.
std::wstring ChildEnvironment(const ChildSetup& setup) {
  std::wstring block;
  wchar_t* const strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) ThrowSystemError("cannot read the environment");
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view variable(entry);
    const auto prefixed = [variable](std::string_view prefix) {
      return NameBeginsWith(variable, prefix);
    };
    const auto set = [variable](const auto& added) {
      return NameBeginsWith(variable, std::string(added.first) + "=");
    };
    if (std::none_of(setup.withoutVariables.begin(), setup.withoutVariables.end(), prefixed) &&
        std::none_of(setup.variables.begin(), setup.variables.end(), set)) {
      block.append(variable);
      block.push_back(L'\0');
    }
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : setup.variables) {
    block.append(Widen(std::string(name) + "=" + value));
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

InputPipe::ReadResult InputPipe::ReadSome(std::string& into) {
  char chunk[kReadSize];
  DWORD count = 0;
  if (!::ReadFile(handle_.get(), chunk, sizeof chunk, &count, nullptr)) {
    return ::GetLastError() == ERROR_BROKEN_PIPE ? ReadResult::kEnd : ReadResult::kFailed;
  }
  if (count == 0) return ReadResult::kEnd;
  into.append(chunk, count);
  return ReadResult::kMore;
}

Child::Child(const std::string& program, const std::vector<std::string>& arguments, Capture capture,
             const ChildSetup& setup) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle readEnd;
  OwnedHandle writeEnd;
  if (!::CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0) ||
      !::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    ThrowSystemError("cannot create a pipe");
  }
  captured_ = InputPipe(readEnd.release());
  OwnedHandle nullDevice(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, 0, nullptr));
  // A confined child gets no handle of the caller's console or report: its other output is the
  // null device too.
  OwnedHandle kept(
      setup.confinement.enabled
          ? nullptr
          : InheritableCopy(capture == Capture::kOutput ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE));
  const HANDLE other = setup.confinement.enabled ? nullDevice.get() : kept.get();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullDevice.get();
  startup.StartupInfo.hStdOutput = capture == Capture::kOutput ? writeEnd.get() : other;
  startup.StartupInfo.hStdError = capture == Capture::kError ? writeEnd.get() : other;
  const InheritedHandles inherited({nullDevice.get(), writeEnd.get(), kept.get()});
  startup.lpAttributeList = inherited.list();

  std::vector<std::string> commandLine{program};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  std::wstring line = Widen(QuoteWindowsCommandLine(commandLine));
  std::wstring environment = ChildEnvironment(setup);
  OwnedHandle job(setup.confinement.enabled ? CreateConfiningJob(setup.confinement) : nullptr);
  // A confined child starts suspended and runs only once it is in its job; it has no console,
  // so that it cannot write to the caller's or type into it.
  const DWORD confined = job.get() != nullptr ? CREATE_SUSPENDED | DETACHED_PROCESS : 0;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | confined,
                        environment.data(), nullptr, &startup.StartupInfo, &started)) {
    ThrowSystemError("cannot start " + program);
  }
  OwnedHandle thread(started.hThread);
  process_ = OwnedHandle(started.hProcess);
  if (job.get() != nullptr) {
    if (!::AssignProcessToJobObject(job.get(), process_.get()) ||
        ::ResumeThread(thread.get()) == ~0U) {
      const DWORD error = ::GetLastError();
      ::TerminateProcess(process_.get(), 1);
      ::WaitForSingleObject(process_.get(), INFINITE);
      throw std::system_error(static_cast<int>(error), std::system_category(),
                              "cannot confine " + program);
    }
    job_ = std::move(job);
  }
  RegisterChild(process_.get());
}

Child::~Child() {
  job_ = OwnedHandle();  // first: what is left of a confined child dies with its job
  if (process_.get() == nullptr) return;
  UnregisterChild(process_.get());
  if (!reaped_) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), INFINITE);
  }
}

std::optional<int> Child::WaitFor(std::chrono::milliseconds limit, std::string* output) {
  // Anonymous pipes cannot be waited on: the output is read whenever it holds something, and
  // the child is looked at every few milliseconds in between.
  constexpr DWORD kLook = 5;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool reading = output != nullptr;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD wait = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, kLook));
    if (::WaitForSingleObject(process_.get(), wait) == WAIT_OBJECT_0) break;
    if (reading) {
      DWORD available = 0;
      if (!::PeekNamedPipe(captured_.handle(), nullptr, 0, nullptr, &available, nullptr)) {
        reading = false;
      } else if (available > 0 && captured_.ReadSome(*output) != InputPipe::ReadResult::kMore) {
        reading = false;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code))
    ThrowSystemError("cannot read the exit code of a child process");
  reaped_ = true;
  return static_cast<int>(code);
}

void Child::Detach() {
  UnregisterChild(process_.get());
  process_ = OwnedHandle();
  // A confined child goes with its job: it has given what was read from it.
  job_ = OwnedHandle();
}

void KillChild(NativeHandle child) noexcept { ::TerminateProcess(child, 1); }

}  // namespace kelvane::platform
