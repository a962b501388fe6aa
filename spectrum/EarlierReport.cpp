#include "spectrum/EarlierReport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "spectrum/FolderReport.h"
#include "spectrum/ReportPage.h"

namespace kelvane {
namespace {

// Far more than the page of the largest folder; a longer file is no page of Kelvane's.
constexpr std::size_t kLongestPage = std::size_t{256} << 20;

// The file's first bytes, `limit` at most; nothing when it cannot be read.
std::optional<std::string> FileStart(const std::string& path, std::size_t limit) {
  try {
    platform::InputFile file(path);
    std::string bytes;
    std::array<std::uint8_t, 65536> buffer;
    while (bytes.size() < limit) {
      const std::size_t got =
          file.Read(std::span(buffer).first(std::min(buffer.size(), limit - bytes.size())));
      if (got == 0) break;
      bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    return bytes;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

bool IsPlainFile(const std::string& path) {
  return !platform::IsLink(path) && platform::IsFile(path);
}

bool IsPictureOfPage(const std::string& reportFolder, const std::string& name,
                     const std::string& page) {
  if (!IsPictureName(name)) return false;
  if (page.find("href=\"" + name + "\"") == std::string::npos &&
      page.find("src=\"" + name + "\"") == std::string::npos) {
    return false;
  }
  const std::string path = platform::JoinPath(reportFolder, name);
  if (!IsPlainFile(path)) return false;
  constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
  const std::optional<std::string> start = FileStart(path, kPngSignature.size());
  return start == kPngSignature;
}

}  // namespace

bool RemoveEarlierReport(const std::string& reportFolder,
                         const std::vector<platform::FolderEntry>& entries) {
  const std::string pagePath = platform::JoinPath(reportFolder, std::string(kReportPageName));
  if (!IsPlainFile(pagePath)) return false;
  const std::optional<std::string> page = FileStart(pagePath, kLongestPage);
  const std::string mark =
      "<meta name=\"generator\" content=\"" + std::string(kReportPageMarker) + "\">";
  if (!page || page->size() == kLongestPage || page->find(mark) == std::string::npos) return false;
  std::vector<std::string> pictures;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.isFolder) return false;
    if (entry.name == kReportPageName) continue;
    if (!IsPictureOfPage(reportFolder, entry.name, *page)) return false;
    pictures.push_back(entry.name);
  }
  for (const std::string& name : pictures) {
    platform::RemoveFileAtPath(platform::JoinPath(reportFolder, name));
  }
  platform::RemoveFileAtPath(pagePath);
  return true;
}

}  // namespace kelvane
