/*
 * Picks one behaviour from the arguments and carries it out by forwarding to the units that do the
 * work. Main gives RunProgramMain a chooser; that function calls it, runs the closure it returns
 * and turns the result code into the exit value. Run records skipped folder entries in the notes,
 * which are read once it has returned. The batch operations share OutputLock.
 */
#include "frontend/Program.h"

#include "Version.h"
#include "frontend/AsciiCase.h"
#include "frontend/BatchCheck.h"
#include "frontend/CsvLine.h"
#include "frontend/Mp3Collection.h"
#include "frontend/ProgramMain.h"
#include "frontend/SingleFileCheck.h"
#include "frontend/UsageText.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace kelvane {
namespace {

// Only `text` is folded, so `lowerCase` must already be in lower case or its capitals never match.
bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCase) {
  if (text.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != lowerCase[i]) return false;
  }
  return true;
}

bool IsVersionSwitch(const std::string& argument) {
  return EqualsIgnoringCase(argument, "-v") || EqualsIgnoringCase(argument, "--version");
}

}  // namespace

Program::Behaviour Program::ChooseBehaviour(const std::vector<std::string>& args) {
  if (args.empty()) return Behaviour::kUsage;
  // With several arguments each one is taken as a file: "-v a.mp3" prints no version, and a folder
  // among them is not walked here.
  if (args.size() > 1) return Behaviour::kMultipleFiles;
  // The switch comes first, so a folder named "-v" is not checked by that name alone.
  if (IsVersionSwitch(args[0])) return Behaviour::kVersion;
  // Whatever is not a folder goes to the single-file check, which then reports any failure in its
  // result code.
  if (platform::IsFolder(args[0])) return Behaviour::kFolder;
  return Behaviour::kSingleFile;
}

std::int32_t Program::Main(const std::vector<std::string>& args) {
  return RunProgramMain(args, "kelvane", [](const std::vector<std::string>& arguments) {
    const Behaviour behaviour = ChooseBehaviour(arguments);
    return Invocation{
        .checksFiles = behaviour != Behaviour::kUsage && behaviour != Behaviour::kVersion,
        .run = [&arguments, behaviour](RunNotes& notes) {
          return Run(arguments, behaviour, notes);
        }};
  });
}

// `args` must hold at least one entry for kFolder and kSingleFile, which read args[0] unchecked;
// ChooseBehaviour ensures this.
std::int32_t Program::Run(const std::vector<std::string>& args, Behaviour behaviour,
                          RunNotes& notes) {
  platform::UseUtf8Output();
  switch (behaviour) {
    case Behaviour::kUsage:
      WriteLine(kUsageText);
      return 0;
    case Behaviour::kVersion:
      WriteLine("Kelvane: v" KELVANE_VERSION);
      WriteLine("FFmpeg: " + Mp3Analyzer::GetFfmpegVersion(false));
      return 0;
    case Behaviour::kFolder:
      // The folder is walked to its end before the first check starts, so the batch knows its
      // total.
      return CheckMultipleFiles(Mode::kAllFiles, CollectMp3Files(args[0], notes.skippedEntries));
    case Behaviour::kMultipleFiles:
      return CheckMultipleFiles(Mode::kMultiFiles, args);
    case Behaviour::kSingleFile:
      break;
  }
  return CheckSingleFile(args[0]);
}

std::int32_t Program::CheckSingleFile(const std::string& path) { return RunSingleFileCheck(path); }

std::int32_t Program::CheckMultipleFiles(Mode mode, const std::vector<std::string>& files) {
  return RunBatchCheck(mode, files, OutputLock);
}

// Adds to the caller's counters under OutputLock, so code that reads them while checks are running
// must hold that lock too.
MatchState Program::CheckInternal(const std::string& path, std::uint32_t& fake,
                                  std::uint32_t& fail) {
  return CheckBatchItem(path, fake, fail, OutputLock);
}

std::int32_t Program::GetSuggestedThreadCount() { return SuggestedThreadCount(); }

std::int32_t Program::BuildSuccessResult(std::uint8_t mode, std::uint32_t a, std::uint32_t b,
                                         std::uint32_t c) {
  return PackSuccessResult(mode, a, b, c);
}

std::int32_t Program::BuildErrorResult(std::int32_t code) { return PackErrorResult(code); }

void Program::WriteCsvValue(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                            std::int32_t realRate, MatchState matched) {
  WriteReportLine(path, bitRate, frequency, realRate, matched);
}

std::mutex Program::OutputLock;

}  // namespace kelvane
