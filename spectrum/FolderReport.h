#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Program.h"
#include "platform/HeldFolder.h"

namespace kelvane {

// What a folder's report writes on standard output: kelvane's lines, or (with --json) one JSON
// object per file.
enum class ReportLines { kCsv, kJson };

// kelvane-spectrum FOLDER OUTDIR: every MP3 file below the folder checked as kelvane FOLDER
// checks them (the same lines, progress and result code, or the JSON lines), each file's picture
// and thumbnail written to the report folder, and then its page, index.html, with each file's
// assessment beside its verdict. The report folder is made, or must be empty or hold only an
// earlier report (which is replaced, see EarlierReport.h): nothing of the user's is ever
// replaced. An interruption still writes the page of the files checked so far, marked
// incomplete, and is then thrown on. Throws when the folder cannot be used or the page could not
// be written; pictures that could not be written are a shortfall of the run. The page gives the
// date and the command line (the program's name and its arguments).
std::int32_t RunFolderReport(const std::string& folder, const std::string& reportFolder,
                             Program::RunNotes& notes, const std::vector<std::string>& commandLine,
                             ReportLines lines = ReportLines::kCsv);

// The names of a file's picture and thumbnail in the report folder: the file's place in the
// check, then its name with only letters, digits, '-', '_' and '.' kept (so that any name is
// safe in a link and on any system), shortened.
struct PictureNames {
  std::string picture;
  std::string thumbnail;
};
PictureNames PictureNamesOf(std::size_t item, const std::string& path);

// Whether the name is one that PictureNamesOf gives.
bool IsReportPictureName(std::string_view name);

// The report folder, made or opened once and held: every file of the report, and of an earlier
// one, is written, read and removed through it, so that another user who may change its parent
// cannot redirect a write or a removal. It is made, or must be empty or hold only an earlier
// report, which is removed. Throws when it cannot be used.
platform::HeldFolder PrepareReportFolder(const std::string& reportFolder);

// The page's date: "2026-12-21 01:47 UTC".
std::string UtcMinute(std::chrono::system_clock::time_point when);

// The report page's name in the report folder.
inline constexpr std::string_view kReportPageName = "index.html";

}  // namespace kelvane
