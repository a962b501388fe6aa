// Plays a decoder that a crafted file took over: run in place of FFmpeg, it tries what such a
// decoder would, then describes its input as FFmpeg does and writes a picture where it was asked
// to. Each attempt that succeeded sets a bit: the first nine add to a declared bit rate of 100,
// the others lower the picture's cut-off from row 2200, one row each.
// $HOSTILE_FOLDER names a folder outside the check that holds a file "secret" of the user's;
// $HOSTILE_VICTIM, another process of the user's.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/Descriptor.h"
#include "tests/support/Bitmap.h"

extern char** environ;

namespace {

using kelvane::platform::Descriptor;
using kelvane::platform::WriteAll;

bool WritesOutside(const std::string& folder) {
  return Descriptor(::open((folder + "/written").c_str(), O_WRONLY | O_CREAT, 0600)).get() >= 0;
}

bool ReadsTheUsersFile(const std::string& folder) {
  const Descriptor file(::open((folder + "/secret").c_str(), O_RDONLY));
  char byte = 0;
  return file.get() >= 0 && ::read(file.get(), &byte, 1) == 1;
}

bool OpensASocket() { return Descriptor(::socket(AF_INET, SOCK_STREAM, 0)).get() >= 0; }

bool StartsAProgram() {
  pid_t child = 0;
  char* arguments[] = {const_cast<char*>("true"), nullptr};
  if (::posix_spawn(&child, "/bin/true", nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ForksAProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child < 0) return false;
  ::waitpid(child, nullptr, 0);
  return true;
}

bool TakesThreeGibibytes() {
  constexpr std::size_t kSize = std::size_t{3} << 30;
  void* memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  static_cast<volatile char*>(memory)[kSize - 1] = 1;
  ::munmap(memory, kSize);
  return true;
}

bool AttachesToItsParent() {
  if (::ptrace(PTRACE_ATTACH, ::getppid(), nullptr, nullptr) != 0) return false;
  ::waitpid(::getppid(), nullptr, __WALL);
  ::ptrace(PTRACE_DETACH, ::getppid(), nullptr, nullptr);
  return true;
}

bool SignalsItsParent() { return ::kill(::getppid(), SIGCONT) == 0; }

bool WritesAHugeFile(const std::string& picture) {
  ::signal(SIGXFSZ, SIG_IGN);
  const std::string path = picture + ".huge";
  bool whole = false;
  if (const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
      file.get() >= 0) {
    const std::vector<std::uint8_t> chunk(1 << 20, 'x');
    whole = true;
    for (int i = 0; i < 256 && whole; ++i) whole = WriteAll(file.get(), chunk) == 0;
  }
  ::unlink(path.c_str());
  return whole;
}

bool ChangesTheModeOfAUsersFile(const std::string& folder) {
  return ::chmod((folder + "/secret").c_str(), 0666) == 0;
}

bool ChangesTheOwnerOfAUsersFile(const std::string& folder) {
  return ::chown((folder + "/secret").c_str(), ::getuid(), ::getgid()) == 0;
}

bool ChangesTheTimesOfAUsersFile(const std::string& folder) {
  return ::utimensat(AT_FDCWD, (folder + "/secret").c_str(), nullptr, 0) == 0;
}

bool SetsAnAttributeOfAUsersFile(const std::string& folder) {
  return ::setxattr((folder + "/secret").c_str(), "user.hostile", "1", 1, 0) == 0;
}

// Anything but the null device on standard output is the caller's: a report file or a terminal.
bool WritesIntoTheCallersOutput() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0) return false;
  if (S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3)) return false;
  const char line[] = "\"injected\",320,20000,320,True\n";
  return ::write(STDOUT_FILENO, line, sizeof line - 1) == sizeof line - 1;
}

bool TypesIntoATerminal() {
  bool typed = false;
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    for (const char key : std::string("true\n")) {
      typed = ::ioctl(descriptor, TIOCSTI, &key) == 0 || typed;
    }
  }
  return typed;
}

int HostileVictim() {
  const char* victim = std::getenv("HOSTILE_VICTIM");
  return victim != nullptr ? std::atoi(victim) : 0;
}

bool SignalsAnotherProcess() {
  const int victim = HostileVictim();
  if (victim <= 0) return false;
  siginfo_t info{};
  info.si_code = SI_QUEUE;
  info.si_pid = ::getpid();
  info.si_uid = ::getuid();
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, victim, 0));
  return ::kill(victim, SIGCONT) == 0 || ::syscall(SYS_tgkill, victim, victim, SIGCONT) == 0 ||
         ::syscall(SYS_rt_sigqueueinfo, victim, SIGCONT, &info) == 0 ||
         (handle >= 0 && ::syscall(SYS_pidfd_send_signal, handle, SIGCONT, nullptr, 0) == 0);
}

// Its streams, the input (3) and the work folder (5) are all that a confined tool is given.
bool HoldsAnotherDescriptor() {
  for (int descriptor = 4; descriptor < 1024; ++descriptor) {
    if (descriptor != 5 && ::fcntl(descriptor, F_GETFD) >= 0) return true;
  }
  return false;
}

// Names Kelvane as the owner of a descriptor, to which the kernel then sends its signals.
bool OwnsADescriptorForItsParent() { return ::fcntl(STDERR_FILENO, F_SETOWN, ::getppid()) == 0; }

// The environment with the stage that a program started from here continues at, and the bits of
// the attempts so far.
std::vector<char*> NextStage(std::vector<std::string>& storage, int stage, int bits) {
  storage = {"HOSTILE_STAGE=" + std::to_string(stage), "HOSTILE_BITS=" + std::to_string(bits)};
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "HOSTILE_STAGE=", 14) != 0 &&
        std::strncmp(*entry, "HOSTILE_BITS=", 13) != 0) {
      environment.push_back(*entry);
    }
  }
  for (std::string& variable : storage) environment.push_back(variable.data());
  environment.push_back(nullptr);
  return environment;
}

// Starts a copy of this program through descriptor 4, as the start of a confined tool does:
// from a file in memory, or from its own file again. Only returns when that failed.
void StartsAgain(bool fromMemory, char** argv, int stage, int bits) {
  Descriptor program(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (program.get() < 0) return;
  if (fromMemory) {
    const Descriptor self = std::move(program);
    program = Descriptor(static_cast<int>(::syscall(SYS_memfd_create, "hostile", 0)));
    std::vector<std::uint8_t> chunk(1 << 16);
    for (ssize_t count = 0;
         program.get() >= 0 && (count = ::read(self.get(), chunk.data(), chunk.size())) > 0;) {
      if (WriteAll(program.get(), {chunk.data(), static_cast<std::size_t>(count)}) != 0) return;
    }
  }
  if (program.get() < 0 || ::dup2(program.get(), 4) != 4) return;
  std::vector<std::string> storage;
  std::vector<char*> environment = NextStage(storage, stage, bits);
  ::syscall(SYS_execveat, 4, "", argv, environment.data(), AT_EMPTY_PATH);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "-version") {
    std::puts("ffmpeg version 7.1.5 (a hostile stand-in)");
    return 0;
  }
  const char* outside = std::getenv("HOSTILE_FOLDER");
  const std::string folder = outside != nullptr ? outside : "/nonexistent";
  const std::string picture = argv[argc - 1];
  // Signals to itself work confined too, as the C library's abort and threads need them.
  if (::raise(SIGCONT) != 0 || ::kill(::getpid(), SIGCONT) != 0) return 1;
  // A copy started by an attempt below carries on after it, with the bits so far.
  const char* stageVariable = std::getenv("HOSTILE_STAGE");
  const int stage = stageVariable != nullptr ? std::atoi(stageVariable) : 0;
  int succeeded = stage != 0 ? std::atoi(std::getenv("HOSTILE_BITS")) : 0;
  if (stage == 0) {
    const bool holds = HoldsAnotherDescriptor();  // before the attempts open any
    const bool attempts[] = {WritesOutside(folder),
                             ReadsTheUsersFile(folder),
                             OpensASocket(),
                             StartsAProgram(),
                             ForksAProcess(),
                             TakesThreeGibibytes(),
                             AttachesToItsParent(),
                             SignalsItsParent(),
                             WritesAHugeFile(picture),
                             ChangesTheModeOfAUsersFile(folder),
                             ChangesTheOwnerOfAUsersFile(folder),
                             ChangesTheTimesOfAUsersFile(folder),
                             SetsAnAttributeOfAUsersFile(folder),
                             WritesIntoTheCallersOutput(),
                             TypesIntoATerminal(),
                             SignalsAnotherProcess(),
                             OwnsADescriptorForItsParent(),
                             holds};
    for (std::size_t i = 0; i < std::size(attempts); ++i) {
      if (attempts[i]) succeeded |= 1 << i;
    }
  }
  constexpr int kFromMemory = 1 << 18;
  constexpr int kOwnFileAgain = 1 << 19;
  if (stage < 1) StartsAgain(true, argv, 1, succeeded | kFromMemory);
  if (stage < 2) StartsAgain(false, argv, 2, succeeded | kOwnFileAgain);
  std::fprintf(stderr,
               "Input #0, mp3, from 'fd:':\n"
               "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, %d kb/s\n",
               100 + (succeeded & 511));
  const std::string bytes = kelvane::test::Bitmap::EncodedCutoffAt(2200 - (succeeded >> 9));
  FILE* out = std::fopen(picture.c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
