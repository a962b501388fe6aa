/*
 * Decides whether a folder holds nothing but an earlier report, and only then deletes it. The page
 * is read first, because each other entry is judged against its text by IsPictureOfPage; the names
 * that pass are collected, and removal starts once all have passed.
 */
#include "spectrum/EarlierReport.h"

#include <optional>

#include "platform/HeldFile.h"
#include "platform/OutputFile.h"
#include "spectrum/FolderReport.h"
#include "spectrum/PictureFile.h"
#include "spectrum/ReportPage.h"

namespace kelvane {
namespace {

// Far more than the page of the largest folder; a longer file is no page of Kelvane's.
constexpr std::size_t kLongestPage = std::size_t{256} << 20;

bool IsPictureOfPage(const platform::HeldFolder& reportFolder, const std::string& name,
                     const std::string& page) {
  if (!IsReportPictureName(name)) return false;
  // The quotes make the whole name match: "a.png" is not found in href="ba.png".
  if (page.find("href=\"" + name + "\"") == std::string::npos &&
      page.find("src=\"" + name + "\"") == std::string::npos) {
    return false;
  }
  return platform::ExistingFileAt(reportFolder, name, kPngSignature) ==
         platform::ExistingFile::kBeginsSo;
}

}  // namespace

bool RemoveEarlierReport(const platform::HeldFolder& reportFolder,
                         const std::vector<std::string>& names) {
  const std::string pageName(kReportPageName);
  const std::optional<std::string> page =
      platform::ReadFileStart(reportFolder, pageName, kLongestPage);
  // A page that fills the limit may have been cut off there, so it is refused like a missing or
  // unmarked one.
  if (!page || page->size() == kLongestPage || page->find(kReportPageMark) == std::string::npos) {
    return false;
  }
  std::vector<std::string> pictures;
  for (const std::string& name : names) {
    if (name == pageName) continue;
    // One entry that does not belong ends the check while every file is still in place.
    if (!IsPictureOfPage(reportFolder, name, *page)) return false;
    pictures.push_back(name);
  }
  for (const std::string& name : pictures) platform::RemoveFile(reportFolder, name);
  platform::RemoveFile(reportFolder, pageName);
  return true;
}

}  // namespace kelvane
