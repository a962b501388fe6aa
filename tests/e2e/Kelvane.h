#pragma once

#include <algorithm>
#include <cstdlib>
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

  // Puts a stand-in tool where the program keeps its FFmpeg (an existing tool is used as it is),
  // with the folders private as the program wants them.
  void PlaceTool(const std::string& body) const;

  ScratchFolder temporary;

 private:
  RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                       RunOptions options) const {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    options.environment.push_back("TMPDIR=" + temporary.path());
    return test::Run(argv, options);
  }
};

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
