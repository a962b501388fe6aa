#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Run.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestName.h"

namespace kelvane::test {

// The built program, run with a temporary folder of its own.
class Kelvane {
 public:
  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const {
    return RunProgram(KELVANE_EXECUTABLE, args, std::move(options));
  }
  // kelvane-spectrum, with the same temporary folder.
  RunResult RunSpectrum(const std::vector<std::string>& args, RunOptions options = {}) const {
    return RunProgram(KELVANE_SPECTRUM_EXECUTABLE, args, std::move(options));
  }

  // What is left in the temporary folder besides the tool folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names = FolderEntries(temporary.path());
    std::erase(names, "Quillfen");
    return names;
  }

  // Puts a stand-in tool where the program keeps its FFmpeg, with the folders private as the
  // program wants them; later runs ask for the tool placed by hand (KELVANE_UNCONFINED_TOOL=1).
  void PlaceTool(const std::string& body);

  // The variables of the program's runs: its temporary folder, and the request to run a stand-in
  // placed by hand.
  std::vector<std::string> Environment() const {
    std::vector<std::string> variables{"TMPDIR=" + temporary.path()};
    if (toolPlacedByHand_) variables.emplace_back("KELVANE_UNCONFINED_TOOL=1");
    return variables;
  }

  // Stamps the tool in the tool folder as this build's image, as the program stamps what it
  // wrote: a stand-in then runs exactly as the real FFmpeg does. Needs a stamp of this build.
  void StampTool() const;

  ScratchFolder temporary;

 private:
  bool toolPlacedByHand_ = false;

  RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                       RunOptions options) const {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    for (std::string& variable : Environment()) options.environment.push_back(std::move(variable));
    return test::Run(argv, options);
  }
};

// The processes that a process started (Linux), oldest first.
// A file of a process in /proc; empty for a process that ends while it is read (the read fails
// with ESRCH, which a stream buffer's iterator would throw and a stream insertion only notes).
inline std::string ReadProcFile(int pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A process's state from /proc ('Z' for a zombie), or '\0' when it is gone.
inline char ProcessState(int pid) {
  const std::string text = ReadProcFile(pid, "stat");
  const std::size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '\0' : text[end + 2];
}

inline std::vector<int> ChildrenOf(int pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> children;
  for (int child = 0; list >> child;) children.push_back(child);
  return children;
}

// The lines of a program's output, without their terminators.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The text as one word for a shell script, between single quotes.
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A file made by tests/e2e/make-fixtures.
inline std::string Fixture(const std::string& name) {
  const char* folder = std::getenv("KELVANE_FIXTURES");
  return std::string(folder != nullptr ? folder : "fixtures") + "/" + name;
}

// A test name made from a fixture's file name: "genuine-128.mp3" gives "genuine_128".
inline std::string FixtureTestName(const std::string& fixture) {
  return TestName(fixture.substr(0, fixture.find('.')));
}

}  // namespace kelvane::test
