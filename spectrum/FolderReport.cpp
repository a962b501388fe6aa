#include "spectrum/FolderReport.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analyzer/ReadableSpectrum.h"
#include "analyzer/SecondOpinion.h"
#include "frontend/BatchCheck.h"
#include "frontend/Mp3Collection.h"
#include "platform/Console.h"
#include "platform/OutputFile.h"
#include "platform/Random.h"
#include "spectrum/JsonReport.h"
#include "spectrum/ReportPage.h"

namespace kelvane {
namespace {

constexpr std::size_t kLongestNamePart = 48;
constexpr std::string_view kPageName = "index.html";

// The report folder, made or opened once and held: every file of the report is written through
// it, so that another user who may change its parent cannot redirect a write.
platform::HeldFolder PrepareReportFolder(const std::string& reportFolder) {
  bool made = false;
  platform::HeldFolder folder = platform::MakeOutputFolder(reportFolder, made);
  // A page in a folder that another user may change could be changed after it was written; a
  // folder made now has what the user's umask gives.
  if (const std::optional<std::string> reason =
          made ? std::nullopt : platform::SharedFolderReason(folder)) {
    throw std::runtime_error("refusing to write the report into " + reportFolder + ": " + *reason);
  }
  // Even one just made, should another user have put a folder of the user's there instead.
  if (!platform::FolderEntryNames(folder).empty()) {
    throw std::runtime_error("the report folder " + reportFolder +
                             " is not empty; name a new or an empty folder");
  }
  return folder;
}

void WriteReportFile(const platform::HeldFolder& reportFolder, const std::string& name,
                     const std::string& bytes) {
  if (platform::WriteNewFile(reportFolder, name, platform::AsBytes(bytes)) !=
      platform::NewFile::kWritten) {
    throw std::runtime_error("cannot write " + reportFolder.path() + name);
  }
}

// Checks one file, writes its pictures and fills its row; a picture that is lost is counted.
MatchState CheckAndDraw(const platform::HeldFolder& reportFolder, std::size_t item,
                        const std::string& path, std::int32_t& bitRate, std::int32_t& frequency,
                        std::int32_t& realRate, SecondOpinion& opinion, PageRow& row,
                        std::atomic<std::size_t>& lostPictures) {
  ReadablePictures pictures;
  const MatchState matched =
      Mp3Analyzer::CheckBitRate(path, bitRate, frequency, realRate, &pictures, opinion);
  row.assessment = AssessmentName(opinion.assessment.kind);
  row.assessmentReason = opinion.assessment.reason;
  row.path = path;
  row.bitRate = bitRate;
  row.frequency = frequency;
  row.realRate = realRate;
  row.matched = matched;
  row.note = pictures.failure;
  // A check that gave a verdict must have its picture; one that failed may have none.
  if (pictures.picture.empty()) {
    if (matched != MatchState::kAbsent) ++lostPictures;
    if (row.note.empty()) row.note = "no picture";
    return matched;
  }
  try {
    const PictureNames names = PictureNamesOf(item, path);
    WriteReportFile(reportFolder, names.picture, pictures.picture);
    WriteReportFile(reportFolder, names.thumbnail, pictures.thumbnail);
    row.picture = names.picture;
    row.thumbnail = names.thumbnail;
  } catch (const std::exception& failure) {
    row.note = std::string("the picture could not be written: ") + failure.what();
    ++lostPictures;
  }
  return matched;
}

}  // namespace

PictureNames PictureNamesOf(std::size_t item, const std::string& path) {
  std::string name = platform::NameInPath(path);
  if (HasMp3Extension(name)) name.resize(name.size() - std::string_view(".mp3").size());
  std::string kept;
  for (const char c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (kept.size() < kLongestNamePart) kept += safe ? c : '_';
  }
  char number[24];
  std::snprintf(number, sizeof number, "%05zu-", item + 1);
  return {std::string(number) + kept + ".png", std::string(number) + kept + ".thumb.png"};
}

std::int32_t RunFolderReport(const std::string& folder, const std::string& reportFolder,
                             Program::RunNotes& notes, ReportLines lines) {
  const platform::HeldFolder report = PrepareReportFolder(reportFolder);
  const std::vector<std::string> files = CollectMp3Files(folder, notes.skippedEntries);
  std::vector<PageRow> rows(files.size());
  std::atomic<std::size_t> lostPictures{0};
  const std::int32_t result =
      lines == ReportLines::kJson
          ? RunJsonReport(
                Mode::kAllFiles, files,
                [&](std::size_t item, const std::string& path, std::int32_t& bitRate,
                    std::int32_t& frequency, std::int32_t& realRate, SecondOpinion& opinion) {
                  return CheckAndDraw(report, item, path, bitRate, frequency, realRate, opinion,
                                      rows[item], lostPictures);
                })
          : RunBatchCheck(Mode::kAllFiles, files, Program::OutputLock,
                          [&](std::size_t item, const std::string& path, std::int32_t& bitRate,
                              std::int32_t& frequency, std::int32_t& realRate) {
                            SecondOpinion opinion;
                            return CheckAndDraw(report, item, path, bitRate, frequency, realRate,
                                                opinion, rows[item], lostPictures);
                          });
  platform::ReplaceFile(report, std::string(kPageName),
                        platform::AsBytes(ReportPage(folder, rows, platform::RandomHexDigits(16))));
  const std::string page = report.path() + std::string(kPageName);
  if (lostPictures > 0) {
    notes.shortfalls.push_back(std::to_string(lostPictures.load()) +
                               " of the pictures are missing in " + reportFolder +
                               " (see index.html)");
  }
  platform::WriteProgramMessage("report: " + page);
  return result;
}

}  // namespace kelvane
