#include "spectrum/SpectrumProgram.h"

#include <optional>
#include <stdexcept>

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "frontend/Mp3Collection.h"
#include "spectrum/FolderReport.h"
#include "spectrum/JsonReport.h"
#include "spectrum/SingleReport.h"

namespace kelvane {

const std::string_view kSpectrumUsageText =
    "Usage:\n"
    "  kelvane-spectrum FILE [PICTURE.png]  check one MP3 file as kelvane does and write its\n"
    "                                       spectrum picture (default: FILE.png beside it)\n"
    "  kelvane-spectrum FOLDER OUTDIR       check every MP3 file below FOLDER and write each\n"
    "                                       one's picture and the page OUTDIR/index.html\n"
    "  kelvane-spectrum --version           show the versions of Kelvane and its FFmpeg\n";

namespace {

Invocation Usage() {
  return {.checksFiles = false, .run = [](Program::RunNotes&) {
            platform::UseUtf8Output();
            platform::WriteStandardOutput(kSpectrumUsageText);
            return 0;
          }};
}

Invocation CheckOf(std::function<std::int32_t(Program::RunNotes&)> run) {
  return {.checksFiles = true, .run = [run = std::move(run)](Program::RunNotes& notes) {
            platform::UseUtf8Output();
            return run(notes);
          }};
}

// --json FILE... or --json FOLDER.
Invocation JsonInvocation(std::vector<std::string> targets) {
  if (targets.empty()) throw std::runtime_error("name the files or the folder to check: --json FILE...");
  return CheckOf([targets = std::move(targets)](Program::RunNotes& notes) {
    if (targets.size() == 1 && platform::IsFolder(targets[0])) {
      return RunJsonReport(Mode::kAllFiles, CollectMp3Files(targets[0], notes.skippedEntries));
    }
    return RunJsonReport(Mode::kMultiFiles, targets);
  });
}

}  // namespace

Invocation ChooseSpectrumInvocation(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  // The version switch as kelvane reads it (-v or --version, letters in any case).
  if (args.size() == 1 && Program::ChooseBehaviour(args) == Program::Behaviour::kVersion) {
    return {.checksFiles = false, .run = [args](Program::RunNotes& notes) {
              return Program::Run(args, Program::Behaviour::kVersion, notes);
            }};
  }
  if (args[0] == "--json") return JsonInvocation({args.begin() + 1, args.end()});
  if (args.size() > 2) throw std::runtime_error("too many arguments; run it alone for its usage");
  const std::string& target = args[0];
  std::optional<std::string> second;
  if (args.size() == 2) second = args[1];
  if (platform::IsFolder(target)) {
    if (!second) throw std::runtime_error("name the folder for the report: FOLDER OUTDIR");
    return CheckOf([target, reportFolder = *second](Program::RunNotes& notes) {
      return RunFolderReport(target, reportFolder, notes);
    });
  }
  return CheckOf([target, second](Program::RunNotes&) { return RunSingleReport(target, second); });
}

}  // namespace kelvane
