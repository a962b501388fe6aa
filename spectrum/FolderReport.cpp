/*
 * Checks the audio files below a folder and leaves a report folder holding their pictures and one
 * page. RunFolderReport empties the report folder first, then collects the files and hands them to
 * the JSON or the CSV runner, both of which call CheckAndDraw for a file. The checks share the
 * held folder, the vector of rows and the atomic count of lost pictures; a check writes to its own
 * row alone, so the rows need no lock. The page comes last, built from the rows whose check was
 * finished, and this holds for an interrupted run too.
 */
#include "spectrum/FolderReport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Version.h"
#include "analyzer/ReadablePicture.h"
#include "analyzer/SecondOpinion.h"
#include "frontend/BatchCheck.h"
#include "frontend/Mp3Collection.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/OutputFile.h"
#include "platform/Random.h"
#include "spectrum/AudioCollection.h"
#include "spectrum/EarlierReport.h"
#include "spectrum/JsonRun.h"
#include "spectrum/PictureDrawing.h"
#include "spectrum/PictureFile.h"
#include "spectrum/ReportPage.h"

namespace kelvane {
namespace {

// PictureNamesOf cuts to this length and IsReportPictureName refuses anything longer, so a lower
// value would make the latter turn down names written under the higher one.
constexpr std::size_t kLongestNamePart = 48;
constexpr std::string_view kThumbnailMark = ".thumb";

// The characters a picture's name keeps of the file's name.
bool IsSafeNameCharacter(char c) {
  // Plain ASCII ranges, so the answer does not hang on the locale, and the bytes of a non-ASCII
  // UTF-8 character all fall outside them.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Any outcome but kWritten is thrown, which CheckAndDraw turns into a note and a lost picture. The
// message joins folder and name directly, so path() has to end with its separator.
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
  // Drawing takes the values that the check has just filled in by reference, so it cannot come
  // earlier.
  DrawReadablePictures({path, bitRate, frequency, realRate, matched, opinion}, pictures,
                       Thumbnail::kDrawn);
  // A check cut short by an interruption has no row, as it has no report line.
  if (platform::InterruptSignal() != 0) return matched;
  // Set only past the interruption test: RunFolderReport erases the rows that lack it.
  row.checked = true;
  row.assessment = AssessmentName(opinion.assessment.kind);
  row.assessmentReason = opinion.assessment.reason;
  row.path = path;
  row.bitRate = bitRate;
  row.frequency = frequency;
  row.realRate = realRate;
  row.matched = matched;
  row.sampleRate = opinion.sampleRate;
  row.channels = Channels(opinion);
  row.codec = opinion.stream.codec;
  row.bitDepth = opinion.stream.bitDepth;
  row.mode = opinion.header.mode;
  // A reason given with the pictures goes before the plain "no picture" below.
  row.note = pictures.failure;
  // A check that gave a verdict must have its picture; one that failed may have none.
  if (pictures.picture.empty()) {
    if (matched != MatchState::kAbsent) ++lostPictures;
    if (row.note.empty()) row.note = "no picture";
    return matched;
  }
  // The row gets the two names only once both files are written, so the page is never given the
  // name of a file that failed. If the thumbnail fails after the picture was written, the row
  // names neither, and that counts as one lost picture.
  try {
    const PictureNames names = PictureNamesOf(item, path);
    WriteReportFile(reportFolder, names.picture, pictures.picture);
    WriteReportFile(reportFolder, names.thumbnail, pictures.thumbnail);
    row.picture = names.picture;
    row.thumbnail = names.thumbnail;
  } catch (const std::exception& failure) {
    // The failure ends here, so the file keeps its verdict and the run goes on to the others.
    row.note = std::string("the picture could not be written: ") + failure.what();
    ++lostPictures;
  }
  return matched;
}

}  // namespace

platform::HeldFolder PrepareReportFolder(const std::string& reportFolder) {
  bool made = false;
  platform::HeldFolder folder = platform::MakeOutputFolder(reportFolder, made);
  // A page in a folder that another user may change could be changed after it was written; a
  // folder made now has what the user's umask gives.
  if (const std::optional<std::string> reason =
          made ? std::nullopt : platform::SharedFolderReason(folder)) {
    throw std::runtime_error("refusing to write the report into " + reportFolder + ": " + *reason);
  }
  // Even one just made is listed, should another user have put a folder of the user's there
  // instead. An earlier report of kelvane-spectrum's is replaced; nothing else ever is.
  const std::vector<std::string> names = platform::FolderEntryNames(folder);
  // The names listed above are what RemoveEarlierReport judges by; when it declines, the run stops
  // before any file is checked.
  if (!names.empty() && !RemoveEarlierReport(folder, names)) {
    throw std::runtime_error("the report folder " + reportFolder +
                             " is not empty; name a new or an empty folder");
  }
  // Listed anew instead of relying on the removal's answer: an entry left behind, or added
  // meanwhile, stops the run.
  if (!platform::FolderEntryNames(folder).empty()) {
    throw std::runtime_error("cannot remove the earlier report in " + reportFolder);
  }
  return folder;
}

// system_clock counts from 1970 in UTC, so no time zone is applied. Rounding down to the minute
// and then to the day leaves the time of day as their difference: 01:47:59 becomes 01:47, and that
// less midnight is 1 hour and 47 minutes.
std::string UtcMinute(std::chrono::system_clock::time_point when) {
  const auto minutes = std::chrono::floor<std::chrono::minutes>(when);
  const auto day = std::chrono::floor<std::chrono::days>(minutes);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(minutes - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

// The leading number keeps files of the same name in different subfolders apart. Only an MP3
// extension is cut off, others stay in the name: item 0, "Café 1.mp3", gets the stem
// "00001-Caf___1", as é is two bytes in UTF-8 and the space one.
PictureNames PictureNamesOf(std::size_t item, const std::string& path) {
  std::string name = platform::NameInPath(path);
  if (HasMp3Extension(name)) name.resize(name.size() - std::string_view(".mp3").size());
  std::string kept;
  for (const char c : name) {
    // Counted in bytes, one kept character for each byte read, and what lies beyond the limit is
    // dropped.
    if (kept.size() < kLongestNamePart) kept += IsSafeNameCharacter(c) ? c : '_';
  }
  char number[24];
  // Padded to at least five digits, not cut to five: item 99999 gives "100000-". The largest
  // 64-bit number has 20 digits, which fits with the dash and the terminator.
  std::snprintf(number, sizeof number, "%05zu-", item + 1);
  const std::string stem = number + kept;
  return {stem + std::string(kPictureEnding),
          stem + std::string(kThumbnailMark) + std::string(kPictureEnding)};
}

// Takes the name apart from its end: the picture ending, then a thumbnail mark if there is one,
// then the number and the kept part. It must change together with PictureNamesOf.
bool IsReportPictureName(std::string_view name) {
  if (!name.ends_with(kPictureEnding)) return false;
  name.remove_suffix(kPictureEnding.size());
  if (name.ends_with(kThumbnailMark)) name.remove_suffix(kThumbnailMark.size());
  const std::size_t digits = name.find_first_not_of("0123456789");
  // Five digits is the least that the padding gives, and more are accepted. A name that is empty
  // or all digits by now has no dash and is refused; an empty part after the dash passes.
  if (digits == std::string_view::npos || digits < 5 || name[digits] != '-') return false;
  const std::string_view kept = name.substr(digits + 1);
  return kept.size() <= kLongestNamePart &&
         std::all_of(kept.begin(), kept.end(), IsSafeNameCharacter);
}

std::int32_t RunFolderReport(const std::string& folder, const std::string& reportFolder,
                             Program::RunNotes& notes, const std::vector<std::string>& commandLine,
                             ReportLines lines) {
  // The date is that of the start of the run; the kinds are filled in once the files are
  // collected.
  PageRun run{.date = UtcMinute(std::chrono::system_clock::now()),
              .version = KELVANE_VERSION,
              .commandLine = commandLine,
              .nonce = platform::RandomHexDigits(16),
              .kinds = {}};
  // Done before the files are collected and checked, so an unusable report folder costs no
  // checking time.
  const platform::HeldFolder report = PrepareReportFolder(reportFolder);
  const AudioFiles audio = CollectAudioFiles(folder, notes.skippedEntries);
  const std::vector<std::string>& files = audio.paths;
  run.kinds = KindsInWords(audio.kinds);
  // Given its full size up front and not resized while checks run, as they hold references to
  // their rows.
  std::vector<PageRow> rows(files.size());
  std::atomic<std::size_t> lostPictures{0};
  std::int32_t result = 0;
  std::optional<platform::Interrupted> interruption;
  try {
    // Both branches do the same work for a file. The JSON runner owns the SecondOpinion, because
    // it prints it after the check; the batch runner has no place for one, so the lambda makes it.
    result =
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
  } catch (const platform::Interrupted& interrupted) {
    // The files checked so far keep their pictures, and the page shows them.
    interruption = interrupted;
  }
  // Safe only after the run, since erasing shifts the rows away from their item numbers. The page
  // gets the full count as well: with 4 of 10 files checked it has 4 rows and the total 10.
  std::erase_if(rows, [](const PageRow& row) { return !row.checked; });
  platform::ReplaceFile(report, std::string(kReportPageName),
                        platform::AsBytes(ReportPage(folder, rows, files.size(), run)));
  const std::string page = report.path() + std::string(kReportPageName);
  if (interruption) {
    platform::WriteProgramMessage("incomplete report: " + page);
    // Thrown only now that the page is written; the lost pictures are then not noted as a
    // shortfall.
    throw *interruption;
  }
  if (lostPictures > 0) {
    notes.shortfalls.push_back(std::to_string(lostPictures.load()) +
                               " of the pictures are missing in " + reportFolder +
                               " (see index.html)");
  }
  platform::WriteProgramMessage("report: " + page);
  return result;
}

}  // namespace kelvane
