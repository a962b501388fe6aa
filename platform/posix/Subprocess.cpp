#include "platform/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// This header of the C library has no C++ linkage guard of its own.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ChildRegistry.h"
#include "platform/Errors.h"
#include "platform/linux/Confinement.h"
#include "platform/posix/Descriptor.h"

extern char** environ;

namespace kelvane::platform {
namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child reads the null device, writes the captured stream into the pipe, gets the input,
  // program and folder (those given) as its descriptors 3, 4 and 5, inherits no other descriptor,
  // and starts with the signals the program blocks, or ignores itself, back at their defaults (an
  // "ignore" that the program inherited is passed on). The descriptors given lie above the ones the
  // actions set, so that no action overwrites one before it is passed on.
  void Prepare(int pipeWriter, int capturedStream, const std::array<int, 3>& passed) {
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions_, pipeWriter, capturedStream);
    for (std::size_t i = 0; i < passed.size(); ++i) {
      const int target = kInheritedInputDescriptor + static_cast<int>(i);
      if (passed[i] >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions_, passed[i], target);
      } else {
        ::posix_spawn_file_actions_addclose(&actions_, target);
      }
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, kInheritedFolderDescriptor + 1);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGXFSZ}) sigaddset(&defaults, signal);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// A close-on-exec copy of a descriptor (none for none) above those that the child's set-up
// assigns, and the one a confined start keeps for itself.
Descriptor HighCopy(int descriptor) {
  constexpr int kLowest = kInheritedFolderDescriptor + 2;
  if (descriptor < 0) return Descriptor();
  Descriptor copy(::fcntl(descriptor, F_DUPFD_CLOEXEC, kLowest));
  if (copy.get() < 0) ThrowSystemError("cannot pass a file to a child");
  return copy;
}

// The program's environment without the variables whose names begin with one of the prefixes,
// with the variables that are set.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const ChildSetup& setup) {
    for (const auto& [name, value] : setup.variables) {
      added_.push_back(std::string(name) + "=" + value);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      const std::string_view name = variable.substr(0, variable.find('='));
      const auto prefixed = [name](std::string_view prefix) { return name.starts_with(prefix); };
      const auto set = [name](const auto& added) { return added.first == name; };
      if (std::none_of(setup.withoutVariables.begin(), setup.withoutVariables.end(), prefixed) &&
          std::none_of(setup.variables.begin(), setup.variables.end(), set)) {
        entries_.push_back(*entry);
      }
    }
    for (std::string& variable : added_) entries_.push_back(variable.data());
    entries_.push_back(nullptr);
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  char** get() { return entries_.data(); }

 private:
  std::vector<std::string> added_;
  std::vector<char*> entries_;
};

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

InputPipe::ReadResult InputPipe::ReadSome(std::string& into) {
  char chunk[kReadSize];
  for (;;) {
    const ssize_t count = ::read(handle_.get(), chunk, sizeof chunk);
    if (count > 0) {
      into.append(chunk, static_cast<std::size_t>(count));
      return ReadResult::kMore;
    }
    if (count == 0) return ReadResult::kEnd;
    if (errno != EINTR) return ReadResult::kFailed;
  }
}

Child::Child(const std::string& program, const std::vector<std::string>& arguments, Capture capture,
             const ChildSetup& setup) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) ThrowSystemError("cannot create a pipe");
  captured_ = InputPipe(pipeEnds[0]);
  // The low end is closed as soon as it is copied.
  const Descriptor pipeWriter = HighCopy(Descriptor(pipeEnds[1]).get());
  const Descriptor input = HighCopy(setup.input);
  const Descriptor programFile = HighCopy(setup.program);
  const Descriptor folder = HighCopy(setup.folder);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ChildEnvironment environment(setup);

  const int capturedStream = capture == Capture::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  const std::array<int, 3> passed{input.get(), programFile.get(), folder.get()};
  if (setup.confinement.enabled && programFile.get() >= 0) {
    try {
      pid_ = StartConfined({argv.data(), environment.get(), pipeWriter.get(), capturedStream,
                            passed, setup.confinement});
    } catch (const std::system_error& failure) {
      ThrowSystemError(failure.code().value(), "cannot start " + program);
    }
  } else {
    SpawnSetup spawn;
    spawn.Prepare(pipeWriter.get(), capturedStream, passed);
    const std::string started = programFile.get() >= 0 && HasProcSelfFd()
                                    ? ProcSelfFd(kInheritedProgramDescriptor)
                                    : program;
    const int error = ::posix_spawn(&pid_, started.c_str(), spawn.actions(), spawn.attributes(),
                                    argv.data(), environment.get());
    if (error != 0) ThrowSystemError(error, "cannot start " + program);
  }

  pidDescriptor_ = Descriptor(::pidfd_open(pid_, 0));
  if (pidDescriptor_.get() < 0) {
    const int openError = errno;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ThrowSystemError(openError, "cannot follow the child process of " + program);
  }
  RegisterChild(pidDescriptor_.get());
}

Child::~Child() {
  if (pidDescriptor_.get() < 0) return;
  UnregisterChild(pidDescriptor_.get());
  if (!reaped_) {
    ::pidfd_send_signal(pidDescriptor_.get(), SIGKILL, nullptr, 0);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::optional<int> Child::WaitFor(std::chrono::milliseconds limit, std::string* output) {
  // After a short read the pipe rests a few milliseconds while the child's end is still watched,
  // so that a child writing many short lines does not wake the caller for every one of them.
  constexpr std::chrono::milliseconds kReadPause{5};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto nextRead = std::chrono::steady_clock::now();
  pollfd targets[2] = {{pidDescriptor_.get(), POLLIN, 0}, {captured_.handle(), POLLIN, 0}};
  // Once the output has ended (or failed), only the child is watched; ReadAll reports a failure.
  bool reading = output != nullptr;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    const bool pipeWatched = reading && now >= nextRead;
    const auto until = reading && !pipeWatched ? std::min(deadline, nextRead) : deadline;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const int ready = ::poll(targets, pipeWatched ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("cannot wait for a child process");
    }
    if (targets[0].revents != 0) break;
    if (ready == 0) continue;
    const std::size_t before = output->size();
    if (captured_.ReadSome(*output) != InputPipe::ReadResult::kMore) reading = false;
    // A full read means more is waiting: read on at once, so that a flood of output is taken as
    // fast as the child writes it.
    const bool shortRead = output->size() - before < InputPipe::kReadSize;
    nextRead = std::chrono::steady_clock::now() + (shortRead ? kReadPause : decltype(kReadPause){});
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) ThrowSystemError("cannot wait for a child process");
  }
  reaped_ = true;
  return DecodeStatus(status);
}

void Child::Detach() {
  UnregisterChild(pidDescriptor_.get());
  // Reaped in the background when it ends, so that it does not stay a zombie for the rest of
  // the run.
  std::thread([pid = pid_, descriptor = std::move(pidDescriptor_)] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// A process descriptor never names another process, even after the child ended.
void KillChild(NativeHandle child) noexcept { ::pidfd_send_signal(child, SIGKILL, nullptr, 0); }

}  // namespace kelvane::platform
