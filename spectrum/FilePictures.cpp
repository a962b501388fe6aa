#include "spectrum/FilePictures.h"

#include <exception>
#include <functional>
#include <memory>

#include "analyzer/ReadablePicture.h"
#include "analyzer/SecondOpinion.h"
#include "frontend/BatchCheck.h"
#include "frontend/SingleFileCheck.h"
#include "platform/Console.h"
#include "spectrum/CheckFailure.h"
#include "spectrum/PictureDrawing.h"
#include "spectrum/PictureFile.h"

namespace kelvane {
namespace {

// What is said of a checked file: its messages, and a shortfall of the run (said at its end).
struct FileOutcome {
  std::vector<std::string> messages;
  std::string shortfall;
};

// After the check of a file: why it gave no verdict, its assessment, and its picture written with
// `write` (which returns where it went) and where it went. A verdict without its picture is a
// shortfall; a check that failed may have none.
FileOutcome FinishFile(const std::string& file, MatchState matched, std::int32_t failure,
                       const ReadablePictures& pictures, const SecondOpinion& opinion,
                       const std::function<std::string(const std::string& png)>& write) {
  FileOutcome outcome;
  if (matched == MatchState::kAbsent) {
    outcome.messages.push_back("no verdict for " + file + ": " + CheckFailureReason(failure));
  }
  outcome.messages.push_back("assessment of " + file + ": " +
                             std::string(AssessmentName(opinion.assessment.kind)) + ", " +
                             opinion.assessment.reason);
  std::string missing;
  if (pictures.picture.empty()) {
    missing = "no picture of " + file + ": " +
              (pictures.failure.empty() ? "the check ended before FFmpeg ran" : pictures.failure);
  } else {
    try {
      outcome.messages.push_back("picture: " + write(pictures.picture));
      return outcome;
    } catch (const std::exception& problem) {
      missing = problem.what();
    }
  }
  if (matched == MatchState::kAbsent) {
    outcome.messages.push_back(std::move(missing));
  } else {
    outcome.shortfall = std::move(missing);
  }
  return outcome;
}

void Say(FileOutcome& outcome, Program::RunNotes& notes) {
  for (const std::string& message : outcome.messages) platform::WriteProgramMessage(message);
  if (!outcome.shortfall.empty()) notes.shortfalls.push_back(std::move(outcome.shortfall));
}

std::function<std::string(const std::string&)> BesideFile(const std::string& file) {
  // Shared: the writer is copied, the folder's handle is not.
  return [file, folder = std::make_shared<const std::optional<platform::HeldFolder>>(
                    OpenFolderOfFile(file))](const std::string& png) {
    return WritePictureBesideFile(*folder, file, png);
  };
}

}  // namespace

std::int32_t RunSingleReport(const std::string& file, const std::optional<std::string>& picture,
                             Program::RunNotes& notes) {
  std::function<std::string(const std::string&)> write = BesideFile(file);
  if (picture) {
    write = [path = *picture, named = std::make_shared<const NamedPicture>(
                                  OpenNamedPicture(*picture))](const std::string& png) {
      WriteNamedPicture(*named, png);
      return path;
    };
  }
  ReadablePictures pictures;
  SecondOpinion opinion;
  MatchState matched = MatchState::kAbsent;
  const std::int32_t result =
      RunSingleFileCheck(file, [&](std::size_t, const std::string& path, std::int32_t& bitRate,
                                   std::int32_t& frequency, std::int32_t& realRate) {
        matched = Mp3Analyzer::CheckBitRate(path, bitRate, frequency, realRate, &pictures, opinion);
        DrawReadablePictures({path, bitRate, frequency, realRate, matched, opinion}, pictures,
                             Thumbnail::kNone);
        return matched;
      });
  // A check without a verdict gives its error code as the result code; a verdict's word is
  // never negative.
  const std::int32_t failure = result < 0 ? result : 0;
  FileOutcome outcome = FinishFile(file, matched, failure, pictures, opinion, write);
  Say(outcome, notes);
  return result;
}

std::int32_t RunFilesReport(const std::vector<std::string>& files, Program::RunNotes& notes) {
  // Said after the batch, file by file, rather than across its progress line.
  std::vector<FileOutcome> outcomes(files.size());
  const std::int32_t result = RunBatchCheck(
      Mode::kMultiFiles, files, Program::OutputLock,
      [&](std::size_t item, const std::string& path, std::int32_t& bitRate, std::int32_t& frequency,
          std::int32_t& realRate) {
        const auto write = BesideFile(path);
        ReadablePictures pictures;
        SecondOpinion opinion;
        const MatchState matched =
            Mp3Analyzer::CheckBitRate(path, bitRate, frequency, realRate, &pictures, opinion);
        DrawReadablePictures({path, bitRate, frequency, realRate, matched, opinion}, pictures,
                             Thumbnail::kNone);
        outcomes[item] = FinishFile(path, matched, CheckFailureCode(frequency, realRate), pictures,
                                    opinion, write);
        return matched;
      });
  for (FileOutcome& outcome : outcomes) Say(outcome, notes);
  return result;
}

}  // namespace kelvane
