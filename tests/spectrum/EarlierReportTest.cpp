#include "spectrum/EarlierReport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/OutputFile.h"
#include "spectrum/FolderReport.h"
#include "spectrum/PictureFile.h"
#include "spectrum/ReportPage.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

const std::string kPng(kPngSignature.begin(), kPngSignature.end());

// A report of one file, as a run writes it into the folder: its page and its two pictures, the
// pictures' content told apart by `whose`.
void WriteReport(const std::string& folder, const std::string& whose) {
  const PictureNames names = PictureNamesOf(0, "music/song.mp3");
  PageRow row;
  row.checked = true;
  row.path = "music/song.mp3";
  row.bitRate = 128;
  row.frequency = 16760;
  row.realRate = 128;
  row.matched = MatchState::kMatched;
  row.picture = names.picture;
  row.thumbnail = names.thumbnail;
  test::WriteTextFile(folder + names.picture, kPng + whose);
  test::WriteTextFile(folder + names.thumbnail, kPng + whose);
  test::WriteTextFile(folder + std::string(kReportPageName),
                      ReportPage("music", {row}, 1, {.nonce = "n0"}));
}

const std::vector<std::string> kReport{"00001-song.png", "00001-song.thumb.png", "index.html"};

// Moves the held folder away and puts another folder at its path, as another user who may change
// its parent would; false on Windows, where the held folder cannot be moved.
bool MovedAside(const test::ScratchFolder& scratch) {
  std::error_code refused;
  std::filesystem::rename(scratch / "report", scratch / "moved", refused);
  if (refused) return false;
  std::filesystem::create_directory(scratch / "report");
  return true;
}

TEST(EarlierReport, IsRemovedFromTheHeldFolderWhateverBecomesOfItsPath) {
  const test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "report");
  WriteReport(scratch / "report/", "earlier");
  const platform::HeldFolder held = platform::OpenOutputFolder(scratch / "report");
  if (!MovedAside(scratch)) {
    EXPECT_TRUE(RemoveEarlierReport(held, platform::FolderEntryNames(held)));
    EXPECT_TRUE(test::FolderEntries(scratch / "report").empty());
    return;
  }
  WriteReport(scratch / "report/", "the victim's");
  EXPECT_TRUE(RemoveEarlierReport(held, platform::FolderEntryNames(held)));
  EXPECT_TRUE(test::FolderEntries(scratch / "moved").empty());
  EXPECT_EQ(test::FolderEntries(scratch / "report"), kReport);
  EXPECT_EQ(test::ReadTextFile(scratch / "report/00001-song.png"), kPng + "the victim's");
}

// The page that tells a report is read through the held folder too: a report at its path
// afterwards does not make the user's own page there one.
TEST(EarlierReport, IsToldByThePageInTheHeldFolder) {
  const test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "report");
  WriteReport(scratch / "report/", "earlier");
  test::WriteTextFile(scratch / "report/index.html",
                      "<a href=\"00001-song.png\"><img src=\"00001-song.thumb.png\"></a>");
  const platform::HeldFolder held = platform::OpenOutputFolder(scratch / "report");
  const std::string kept = MovedAside(scratch) ? "moved" : "report";
  if (kept == "moved") WriteReport(scratch / "report/", "the victim's");
  EXPECT_FALSE(RemoveEarlierReport(held, platform::FolderEntryNames(held)));
  EXPECT_EQ(test::FolderEntries(scratch / kept), kReport);
  EXPECT_EQ(test::FolderEntries(scratch / "report"), kReport);
}

}  // namespace
}  // namespace kelvane
