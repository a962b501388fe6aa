/*
 * Turns the command line into an Invocation: a flag telling whether files are checked, and a
 * function that does the work later. The arguments are sorted out in a fixed order: none at all,
 * the version switch, the two JSON switches, then -o and plain names, where a folder as first name
 * selects the folder report. Wrong combinations throw here, before there is anything to run. Each
 * run function keeps its own copies of the arguments it needs, so it does not depend on the
 * argument list staying alive.
 */
#include "spectrum/SpectrumProgram.h"

#include <optional>
#include <stdexcept>

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "spectrum/AudioCollection.h"
#include "spectrum/FilePictures.h"
#include "spectrum/FolderReport.h"
#include "spectrum/JsonRun.h"
#include "spectrum/MergedReport.h"
#include "spectrum/PictureFile.h"

namespace kelvane {

// The header's extern declaration gives this constant external linkage; without it a const at
// namespace scope would be visible in this file only.
const std::string_view kSpectrumUsageText =
    "Usage:\n"
    "  kelvane-spectrum FILE [PICTURE.png]  check one MP3 file as kelvane does and write its\n"
    "                                       spectrum picture (default: FILE.png beside it)\n"
    "  kelvane-spectrum -o PICTURE FILE     the same, the picture's name given with -o\n"
    "  kelvane-spectrum FILE FILE ...       check the files as kelvane does, each one's picture\n"
    "                                       beside it\n"
    "  kelvane-spectrum FOLDER OUTDIR       check every MP3 file below FOLDER and write each\n"
    "                                       one's picture and the page OUTDIR/index.html\n"
    "  kelvane-spectrum --json FILE ...     check the files, or every MP3 file below a FOLDER,\n"
    "  kelvane-spectrum --json FOLDER [OUTDIR]  with a second opinion of each: one JSON object\n"
    "                                       per file on a line, in place of the report's lines\n"
    "                                       (pictures and page only with OUTDIR)\n"
    "  kelvane-spectrum --from-json LINES OUTDIR  write the page OUTDIR/index.html of the files\n"
    "                                       in a file of --json lines (runs on many machines put\n"
    "                                       together), without checking them again\n"
    "  kelvane-spectrum --version           show the versions of Kelvane and its FFmpeg\n";

namespace {

constexpr std::string_view kPictureSwitch = "-o";
constexpr std::string_view kJsonSwitch = "--json";
constexpr std::string_view kFromJsonSwitch = "--from-json";

// Chosen only for an empty command line, so showing the usage counts as success and gives result
// code 0.
Invocation Usage() {
  return {.checksFiles = false, .run = [](Program::RunNotes&) {
            platform::UseUtf8Output();
            platform::WriteStandardOutput(kSpectrumUsageText);
            return 0;
          }};
}

// Wraps a run that reports on files: it sets the output to UTF-8 before the run can print
// anything, so the run functions below need not do it themselves.
Invocation CheckOf(std::function<std::int32_t(Program::RunNotes&)> run) {
  return {.checksFiles = true, .run = [run = std::move(run)](Program::RunNotes& notes) {
            platform::UseUtf8Output();
            return run(notes);
          }};
}

// The command line as the report page shows it.
std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
  // The program's name goes first because args does not contain it.
  std::vector<std::string> commandLine{std::string(kSpectrumProgramName)};
  commandLine.insert(commandLine.end(), args.begin(), args.end());
  return commandLine;
}

// --json FILE..., --json FOLDER or --json FOLDER OUTDIR.
Invocation JsonInvocation(const std::vector<std::string>& args) {
  // args[0] is the switch itself, so the targets start at the second argument.
  std::vector<std::string> targets(args.begin() + 1, args.end());
  if (targets.empty()) throw std::runtime_error("name the files or the folder: --json FILE ...");
  // The first target alone decides between the folder forms and a list of files. Two targets are
  // thus FOLDER OUTDIR when the first is a folder, and two files to check otherwise.
  if (platform::IsFolder(targets[0])) {
    if (targets.size() > 2)
      throw std::runtime_error("one folder at a time: --json FOLDER [OUTDIR]");
    if (targets.size() == 2) {
      return CheckOf([folder = targets[0], reportFolder = targets[1],
                      commandLine = CommandLine(args)](Program::RunNotes& notes) {
        return RunFolderReport(folder, reportFolder, notes, commandLine, ReportLines::kJson);
      });
    }
    // The folder is searched when the run starts, not while the arguments are read, because the
    // entries it had to skip are recorded in the run's notes.
    return CheckOf([folder = targets[0]](Program::RunNotes& notes) {
      return RunJsonReport(Mode::kAllFiles, CollectAudioFiles(folder, notes.skippedEntries).paths);
    });
  }
  return CheckOf([targets = std::move(targets)](Program::RunNotes&) {
    // The mode follows the number of names: one file gives kSingleFile, two or more give
    // kMultiFiles.
    return RunJsonReport(targets.size() == 1 ? Mode::kSingleFile : Mode::kMultiFiles, targets);
  });
}

// --from-json LINES OUTDIR: the page of checks made before, with their result code.
Invocation FromJsonInvocation(const std::vector<std::string>& args) {
  // The count includes the switch: args[1] is LINES and args[2] is OUTDIR, and both are read
  // without a further check.
  if (args.size() != 3)
    throw std::runtime_error("name the lines and the folder: --from-json LINES OUTDIR");
  return CheckOf(
      [args](Program::RunNotes&) { return RunMergedReport(args[1], args[2], CommandLine(args)); });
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
  // The JSON switches count only as the first argument; anywhere else they would be collected as
  // names below.
  if (args[0] == kJsonSwitch) return JsonInvocation(args);
  if (args[0] == kFromJsonSwitch) return FromJsonInvocation(args);
  std::optional<std::string> picture;
  std::vector<std::string> named;
  // Splits the arguments into the picture's name and the rest, wherever -o stands: "-o p.png
  // a.mp3" and "a.mp3 -o p.png" both give the picture p.png and the one name a.mp3.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kPictureSwitch) {
      named.push_back(args[i]);
      continue;
    }
    // Refuses a second -o and an -o at the very end, which also guarantees that the next argument
    // exists when it is read below.
    if (picture || i + 1 == args.size()) {
      throw std::runtime_error("-o takes one picture's name: -o PICTURE FILE");
    }
    // Stepping i past the name keeps it from being collected as a file to check.
    picture = args[++i];
  }
  if (named.empty()) throw std::runtime_error("name the file to check: -o PICTURE FILE");
  const std::string target = named[0];
  // A folder needs exactly one more name, its report folder, and takes no -o. This comes before
  // the picture rule below, so a report folder is never mistaken for a picture's name.
  if (platform::IsFolder(target)) {
    if (picture || named.size() != 2) {
      throw std::runtime_error("name the folder for the report: FOLDER OUTDIR");
    }
    return CheckOf([target, reportFolder = named[1],
                    commandLine = CommandLine(args)](Program::RunNotes& notes) {
      return RunFolderReport(target, reportFolder, notes, commandLine);
    });
  }
  // Only a name that says it is a picture is taken for one: a second MP3 file is checked, never
  // written over.
  if (!picture && named.size() == 2 && IsPictureName(named[1])) {
    picture = named[1];
    named.pop_back();
  }
  const std::string_view oneFile = "a picture's name goes with one file: FILE PICTURE.png";
  if (picture && named.size() > 1) throw std::runtime_error(std::string(oneFile));
  if (named.size() == 1) {
    return CheckOf([target, picture](Program::RunNotes& notes) {
      return RunSingleReport(target, picture, notes);
    });
  }
  // Reached with two or more names and no picture set, for example "a.mp3 b.mp3 c.png": the stray
  // picture name stops the whole command before any file is checked.
  for (const std::string& file : named) {
    if (IsPictureName(file)) throw std::runtime_error(std::string(oneFile));
  }
  return CheckOf([named](Program::RunNotes& notes) { return RunFilesReport(named, notes); });
}

}  // namespace kelvane
