#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// FFmpeg's own environment variables (a report file, log colours, data folders), which would
// change what it writes: the tool never gets them.
inline const std::vector<std::string_view> kToolOwnVariables = {"FFREPORT", "AV_LOG_", "FFMPEG_",
                                                                "AVCONV_"};

// Where the FFmpeg executable and its version cache live under a temporary folder.
struct ToolPaths {
  std::string companyFolder;  // temporary folder + "Quillfen"
  std::string toolFolder;     // ... + "/ffmpeg"
  std::string tool;           // ... + "/ffmpeg" (".exe" on Windows)
  std::string versionCache;   // ... + "/ffmpeg.ver"
  std::string stamp;          // ... + "/ffmpeg.stamp": which build's image the tool is

  static ToolPaths Under(const std::string& temporaryFolder);
};

// Refusal to use a tool folder, tool or cache that another user could have planted or changed.
class UnsafeToolFolder : public std::runtime_error {
 public:
  UnsafeToolFolder(const std::string& path, const std::string& reason);
};

// Makes sure the tool stands at paths.tool. A missing one is written from the image, with its
// version cache and the image's stamp. An existing one is used as it is (after the safety
// checks), unless its stamp names another image: a tool that another build of the program wrote
// is replaced, with its cache, and so is the first release's FFmpeg, which had no stamp. Any other
// tool without a stamp was placed by hand and is kept.
// Throws UnsafeToolFolder, or std::system_error when the folders or the tool cannot be written.
void ProvisionTool(const ToolPaths& paths, std::span<const std::uint8_t> image,
                   std::string_view stamp);

// The tool's version text: "v" and the digits and points of its version line, or "Unknown".
// Reads the cache unless `force` is set or the cache is missing; otherwise asks the tool and
// writes the cache. Throws UnsafeToolFolder or std::system_error.
std::string QueryToolVersion(const ToolPaths& paths, bool force);

}  // namespace kelvane
