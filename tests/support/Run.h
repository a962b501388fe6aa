#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace kelvane::test {

struct RunResult {
  std::string output;  // standard output
  std::string error;   // standard error
  int status = -1;     // exit status, or 128 + signal
};

struct RunOptions {
  std::vector<std::string> environment;  // NAME=value entries added to the test's environment
  std::string input;                     // standard input
  std::string folder;                    // working folder; the test's when empty
  // Whether the error output keeps the program's notices about its tool's confinement: that the
  // system gives less than the whole of it, which depends on where the tests run (none here, one
  // under qemu-user), and that a stand-in placed by hand runs unconfined, which every test with a
  // stand-in would otherwise repeat. They are taken out unless a test asks for them.
  bool keepConfinementNotice = false;
};

// A program started in the background, its output going to files.
class Started {
 public:
  Started(const std::vector<std::string>& argv, const RunOptions& options);
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  int pid() const { return pid_; }
  // Waits for the end and collects what the program wrote.
  RunResult Finish();

 private:
  ScratchFolder streams_;
  bool keepConfinementNotice_ = false;
  int pid_ = -1;
  bool finished_ = false;
};

// Runs a program to its end, without a shell.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Whether the tests may make private mount namespaces (as root, with unshare).
bool CanUsePrivateMounts();

// Runs a shell script in a private mount namespace, where it may mount what it needs (a /tmp of
// its own, a noexec folder); with `ownProcesses`, in a process namespace of its own too, with
// its own /proc and its own settings there (such as vm.memfd_noexec).
RunResult RunInPrivateMounts(const std::string& script, bool ownProcesses = false);

// The command that runs argv as another user (any user number; it needs no account), with setpriv.
std::vector<std::string> AsUser(uid_t user, const std::vector<std::string>& argv);

// A program run as another user, from a copy in a scratch folder: the build may lie in a folder
// that only its owner can enter (such as /root).
class OtherUser {
 public:
  explicit OtherUser(const std::string& program, uid_t user = 65534);

  // Why the program cannot run as the other user here, or nothing: that takes root, setpriv and
  // a scratch folder that the user can enter.
  std::string obstacle() const;
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

 private:
  ScratchFolder folder_;
  std::string program_;
  uid_t user_;
};

}  // namespace kelvane::test
