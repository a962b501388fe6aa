#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace kelvane {

// Where the FFmpeg executable and its version cache live under a temporary folder.
struct ToolPaths {
  std::string companyFolder;  // temporary folder + "Quillfen"
  std::string toolFolder;     // ... + "/ffmpeg"
  std::string tool;           // ... + "/ffmpeg" (".exe" on Windows)
  std::string versionCache;   // ... + "/ffmpeg.ver"

  static ToolPaths Under(const std::string& temporaryFolder);
};

// Refusal to use a tool folder, tool or cache that another user could have planted or changed.
class UnsafeToolFolder : public std::runtime_error {
 public:
  UnsafeToolFolder(const std::string& path, const std::string& reason);
};

// Makes sure the tool stands at paths.tool: an existing tool is used as it is (after the safety
// checks); a missing one is written from the image, and the version cache is written anew.
// Throws UnsafeToolFolder, or std::system_error when the folders or the tool cannot be written.
void ProvisionTool(const ToolPaths& paths, std::span<const std::uint8_t> image);

// The tool's version text: "v" and the digits and points of its version line, or "Unknown".
// Reads the cache unless `force` is set or the cache is missing; otherwise asks the tool and
// writes the cache. Throws UnsafeToolFolder or std::system_error.
std::string QueryToolVersion(const ToolPaths& paths, bool force);

}  // namespace kelvane
