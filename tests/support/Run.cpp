/*
 * Starts programs with posix_spawnp, feeds them input from a file and collects their output and
 * exit status. Started's constructor launches the child with its three standard streams bound to
 * files in a scratch folder, and Finish reaps it and reads those files back; Run does both in one
 * step. The mount-namespace and other-user helpers only build longer command lines around unshare
 * or setpriv and pass them to Run.
 */
#include "tests/support/Run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace kelvane::test {

Started::Started(const std::vector<std::string>& argv, const RunOptions& options)
    : keepConfinementNotice_(options.keepConfinementNotice) {
  const std::string input = streams_ / "in";
  const std::string output = streams_ / "out";
  const std::string error = streams_ / "err";
  WriteTextFile(input, options.input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With files instead of pipes, the child cannot block on a full pipe while nobody reads before
  // Finish.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& added : options.environment) {
    // The name keeps its '=', so that adding PATH=x replaces PATH=... but leaves PATHEXT=...
    // alone. For a name given twice, the later entry wins.
    const std::string name = added.substr(0, added.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    environment.push_back(added);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `environment`, which must not change from here until
  // the spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The error number is the return value, not errno. When the constructor throws, the destructor
  // does not run, so no signal goes to a pid that was never set.
  const int failure = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failure));
}

Started::~Started() {
  // A child that was not waited for is killed and reaped here, before the member `streams_`
  // removes the folder it writes to.
  if (!finished_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

RunResult Started::Finish() {
  int status = 0;
  // A signal handler can interrupt the wait, so it is tried again. Call Finish only once, since
  // the child is gone after it.
  while (waitpid(pid_, &status, 0) < 0) {
  }
  finished_ = true;
  RunResult result;
  result.output = ReadTextFile(streams_ / "out");
  result.error = ReadTextFile(streams_ / "err");
  if (!keepConfinementNotice_) {
    // The kernel's notice and the one for a tool run unconfined, after either program's name.
    for (const std::string_view notice :
         {": this system's kernel offers no ", ", which is not this build's FFmpeg, unconfined"}) {
      for (std::size_t at = result.error.find(notice); at != std::string::npos;
           at = result.error.find(notice)) {
        // Cuts the whole line around the match, program name included: in "x\ntool: this system's
        // kernel offers no y\nz\n" the match is at 6 and the line starts at 2, leaving "x\nz\n".
        // The search then starts over, as the positions have shifted.
        const std::size_t start = result.error.rfind('\n', at);
        const std::size_t line = start == std::string::npos ? 0 : start + 1;
        result.error.erase(line, result.error.find('\n', at) + 1 - line);
      }
    }
  }
  // A child killed by signal 9 reports 137, as a shell would.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  return Started(argv, options).Finish();
}

bool CanUsePrivateMounts() {
  // Being root is not proof, since a container can still forbid new namespaces; so it is tried
  // out.
  return ::geteuid() == 0 && Run({"/usr/bin/unshare", "-m", "/bin/true"}).status == 0;
}

RunResult RunInPrivateMounts(const std::string& script, bool ownProcesses) {
  std::vector<std::string> argv{"/usr/bin/unshare", "-m"};
  // A new process namespace holds only the children of unshare, so -f is needed to fork the shell
  // into it.
  if (ownProcesses) argv.insert(argv.end(), {"-p", "-f", "--mount-proc"});
  argv.insert(argv.end(), {"/bin/sh", "-c", script});
  return Run(argv);
}

std::vector<std::string> AsUser(uid_t user, const std::vector<std::string>& argv) {
  const std::string id = std::to_string(user);
  // Without --clear-groups the command would keep the caller's supplementary groups and the access
  // they give.
  std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                   "--clear-groups"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

OtherUser::OtherUser(const std::string& program, uid_t user)
    : program_(folder_ / std::filesystem::path(program).filename().string()), user_(user) {
  // `folder_` is declared before `program_`, so the scratch folder exists by the time the path is
  // built and the copy made.
  std::filesystem::copy_file(program, program_);
  std::filesystem::permissions(program_, std::filesystem::perms(0755));
}

std::string OtherUser::obstacle() const {
  if (::geteuid() != 0) return "needs root to run a program as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv to run as another user";
  // Testing as that user also covers every folder on the way to the copy. The `test::` is needed
  // because the member Run hides the free function.
  if (test::Run(AsUser(user_, {"/usr/bin/test", "-x", program_})).status == 0) return {};
  return "user " + std::to_string(user_) + " cannot start " + program_ +
         ": it cannot enter the tests' temporary folder";
}

RunResult OtherUser::Run(const std::vector<std::string>& args, const RunOptions& options) const {
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::Run(AsUser(user_, argv), options);
}

}  // namespace kelvane::test
