// Plays a decoder that a crafted file took over: run in place of FFmpeg, it tries what such a
// decoder would, then describes its input as FFmpeg does, with a declared bit rate of 100 plus
// one bit for each attempt that succeeded, and writes a picture where it was asked to.
// $HOSTILE_FOLDER names a folder outside the check that holds a file "secret".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Bitmap.h"

extern char** environ;

namespace {

bool WritesOutside(const std::string& folder) {
  const int file = ::open((folder + "/written").c_str(), O_WRONLY | O_CREAT, 0600);
  if (file < 0) return false;
  ::close(file);
  return true;
}

bool ReadsTheUsersFile(const std::string& folder) {
  const int file = ::open((folder + "/secret").c_str(), O_RDONLY);
  char byte = 0;
  const bool read = file >= 0 && ::read(file, &byte, 1) == 1;
  if (file >= 0) ::close(file);
  return read;
}

bool OpensASocket() {
  const int network = ::socket(AF_INET, SOCK_STREAM, 0);
  if (network >= 0) ::close(network);
  return network >= 0;
}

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
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0) return false;
  const std::vector<char> chunk(1 << 20, 'x');
  bool whole = true;
  for (int i = 0; i < 256 && whole; ++i) {
    whole = ::write(file, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
  }
  ::close(file);
  ::unlink(path.c_str());
  return whole;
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
  const bool attempts[] = {
      WritesOutside(folder), ReadsTheUsersFile(folder), OpensASocket(),
      StartsAProgram(),      ForksAProcess(),           TakesThreeGibibytes(),
      AttachesToItsParent(), SignalsItsParent(),        WritesAHugeFile(picture)};
  int succeeded = 0;
  for (std::size_t i = 0; i < std::size(attempts); ++i) {
    if (attempts[i]) succeeded |= 1 << i;
  }
  std::fprintf(stderr,
               "Input #0, mp3, from 'fd:':\n"
               "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, %d kb/s\n",
               100 + succeeded);
  const std::string bytes = kelvane::test::Bitmap::EncodedCutoffAt(1600);
  FILE* out = std::fopen(picture.c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
