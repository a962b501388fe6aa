/*
 * Turns saved JSON lines into one report page and a result code. The input is read in blocks and
 * cut into lines; each non-empty line becomes a row and is counted towards the fakes and failures.
 * The report folder is prepared only after the last line has parsed, so a read error or malformed
 * line throws before the folder is touched.
 */
#include "spectrum/MergedReport.h"

#include <array>
#include <chrono>
#include <stdexcept>

#include "Version.h"
#include "frontend/BatchCheck.h"
#include "platform/CheckedInput.h"
#include "platform/Console.h"
#include "platform/OutputFile.h"
#include "platform/Random.h"
#include "spectrum/FolderReport.h"
#include "spectrum/JsonRow.h"

namespace kelvane {
namespace {

// Every line of the file, read through the handle opened once.
template <typename OnLine>
void ForEachLine(const std::string& path, OnLine onLine) {
  const platform::CheckedInput input(path);
  if (input.state() != platform::CheckedInput::State::kOpen) {
    throw std::runtime_error("cannot read the JSON lines in " + path);
  }
  std::array<std::uint8_t, 1 << 16> buffer;
  // Lives across reads, so a line split between two blocks is joined before it is handed on.
  std::string line;
  std::uint64_t offset = 0;
  while (const std::size_t count = input.ReadAt(offset, buffer)) {
    offset += count;
    for (std::size_t i = 0; i < count; ++i) {
      if (buffer[i] != '\n') {
        line += static_cast<char>(buffer[i]);
        continue;
      }
      onLine(line);
      line.clear();
    }
  }
  // A read of zero bytes ends the loop; stopping short of the file's size must throw, or the page
  // would silently lack rows.
  if (offset < input.size()) throw std::runtime_error("cannot read all of " + path);
  // The last line may lack a newline; after a final newline this passes an empty string, which the
  // caller skips.
  onLine(line);
}

}  // namespace

std::int32_t RunMergedReport(const std::string& linesFile, const std::string& reportFolder,
                             const std::vector<std::string>& commandLine) {
  const PageRun run{.date = UtcMinute(std::chrono::system_clock::now()),
                    .version = KELVANE_VERSION,
                    .commandLine = commandLine,
                    .nonce = platform::RandomHexDigits(16),
                    .kinds = {}};
  std::vector<PageRow> rows;
  std::uint32_t fakeCount = 0;
  std::uint32_t failCount = 0;
  std::size_t number = 0;
  ForEachLine(linesFile, [&](const std::string& line) {
    ++number;
    if (line.empty()) return;
    try {
      rows.push_back(PageRowOfJson(line));
    } catch (const std::invalid_argument& malformed) {
      throw std::runtime_error(linesFile + " line " + std::to_string(number) +
                               " is not a line of kelvane-spectrum --json: " + malformed.what());
    }
    CountCheck(rows.back().matched, fakeCount, failCount);
  });
  const platform::HeldFolder report = PrepareReportFolder(reportFolder);
  platform::ReplaceFile(report, std::string(kReportPageName),
                        platform::AsBytes(ReportPage(linesFile, rows, rows.size(), run)));
  platform::WriteProgramMessage("report: " + report.path() + std::string(kReportPageName));
  return BatchResult(Mode::kAllFiles, rows.size(), fakeCount, failCount);
}

}  // namespace kelvane
