#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Confinement.h"
#ifdef _WIN32
#include "platform/win32/OwnedHandle.h"
#else
#include "platform/posix/Descriptor.h"
#endif

namespace kelvane::platform {

#ifdef _WIN32
using NativeHandle = void*;
inline const NativeHandle kNoHandle = nullptr;
using OwnedNativeHandle = OwnedHandle;
#else
using NativeHandle = int;
inline const NativeHandle kNoHandle = -1;
using OwnedNativeHandle = Descriptor;
#endif

// The read end of a pipe from a child process, closed when the object goes.
class InputPipe {
 public:
  InputPipe() = default;
  explicit InputPipe(NativeHandle handle) : handle_(handle) {}

  // Reads until the writer closes the pipe; nothing when reading failed.
  std::optional<std::string> ReadAll();
  // Appends what one read gives (at most kReadSize bytes): more may come, the pipe has ended,
  // or reading failed.
  static constexpr std::size_t kReadSize = 65536;
  enum class ReadResult { kMore, kEnd, kFailed };
  ReadResult ReadSome(std::string& into);
  NativeHandle handle() const { return handle_.get(); }
  // Reads one line (without its terminator); nothing when the pipe ends before a line.
  std::optional<std::string> ReadLine();
  void Close();

 private:
  OwnedNativeHandle handle_;
  std::string pending_;
};

// Which output of the child the parent reads; the other one stays the parent's, except in a
// confined child, where it is the null device. The child's standard input is always the null
// device.
enum class Capture { kOutput, kError };

// The child's descriptors for what ChildSetup passes on POSIX.
inline constexpr int kInheritedInputDescriptor = 3;
inline constexpr int kInheritedProgramDescriptor = 4;
inline constexpr int kInheritedFolderDescriptor = 5;

// What a child gets besides its arguments.
struct ChildSetup {
  // An open file that the child reads: on POSIX its descriptor kInheritedInputDescriptor; on
  // Windows it is not passed (the child opens the file by name while the caller holds it open).
  NativeHandle input = kNoHandle;
  // POSIX: the open program file, started as it is (through /proc/self/fd where the system has
  // it, so that no other file put in its place can be started); it stays open in the child as
  // kInheritedProgramDescriptor, where a script's interpreter finds it. Windows: not used.
  NativeHandle program = kNoHandle;
  // POSIX: an open folder that the child names through /proc/self/fd as its descriptor
  // kInheritedFolderDescriptor. Windows: not passed.
  NativeHandle folder = kNoHandle;
  // The child's environment is the program's without the variables whose names begin with one
  // of these.
  std::vector<std::string_view> withoutVariables;
  // Variables set in the child's environment, in place of any of the same name.
  std::vector<std::pair<std::string_view, std::string>> variables{};
  // The sandbox the child runs in (POSIX: only a child started from `program`; Windows: a job
  // object).
  Confinement confinement;
};

// A child process, started without a command shell. If it is still running when the object
// goes, it is killed and reaped, unless it was detached.
class Child {
 public:
  // Throws std::system_error when the program cannot be started.
  Child(const std::string& program, const std::vector<std::string>& arguments, Capture capture,
        const ChildSetup& setup = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  InputPipe& CapturedOutput() { return captured_; }

  // Waits up to the time limit for the child to end. Its exit code, or 128 + the signal number
  // when a signal ended it; nothing when it still runs. With `output`, what the child writes to
  // the captured stream meanwhile is read into it, so that the child never blocks on a full pipe.
  std::optional<int> WaitFor(std::chrono::milliseconds limit, std::string* output = nullptr);

  // Lets the child finish on its own after this object goes.
  void Detach();

 private:
#ifdef _WIN32
  OwnedHandle process_;
  OwnedHandle job_;  // the confined child's job: closing it kills what is left of the child
#else
  int pid_ = -1;
  Descriptor pidDescriptor_;
#endif
  bool reaped_ = false;
  InputPipe captured_;
};

// Stops every child process that is still running (used when the program is interrupted).
void StopAllChildren() noexcept;

}  // namespace kelvane::platform
