#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HeldFile.h"

namespace kelvane {

// FFmpeg's own environment variables (a report file, log colours, data folders), which would
// change what it writes: the tool never gets them.
inline const std::vector<std::string_view> kToolOwnVariables = {"FFREPORT", "AV_LOG_", "FFMPEG_",
                                                                "AVCONV_"};

// The names under the temporary folder: "Quillfen/ffmpeg/" holds the tool, its version cache
// and the stamp that says which build's image the tool is.
inline constexpr std::string_view kCompanyFolderName = "Quillfen";
inline constexpr std::string_view kToolFolderName = "ffmpeg";
#ifdef _WIN32
inline constexpr std::string_view kToolName = "ffmpeg.exe";
#else
inline constexpr std::string_view kToolName = "ffmpeg";
#endif
inline constexpr std::string_view kVersionCacheName = "ffmpeg.ver";
inline constexpr std::string_view kStampName = "ffmpeg.stamp";

// The tool as a run uses it: its folders, held from the moment they were checked, and the
// program to start (the tool file, or a copy of it in memory where the folder's file system does
// not let programs start).
struct ProvisionedTool {
  platform::HeldFolder companyFolder;
  platform::HeldFolder folder;
  platform::HeldFile program;
  // Whether the tool runs confined: the build's own image when that image can be.
  bool confined = false;
  // Whether it is a tool put there by hand that the user asked to run as it is, unconfined.
  bool foreign = false;

  // The tool's path: what the tool is told its name is, and what messages name.
  std::string path() const { return folder.path() + std::string(kToolName); }
};

// Makes sure the tool stands in the tool folder under the temporary folder, and is the build's
// image `image` (named `imageName`, its SHA-256) unless the user asked for another. A missing one
// is written from the image, with its version cache and its stamp. An existing one is used as it
// is (after the safety checks) when its stamp says that this very file is the image, or when its
// content is the image (it is then stamped); a tool that another build of the program wrote (its
// stamp names another image, or it is the first release's FFmpeg, which had no stamp) is
// replaced, with its cache. Any other tool was put there by hand, or changed since: with
// `keepForeign` it is kept and runs as it is (ProvisionedTool::foreign), otherwise it is replaced
// too.
// Throws platform::UnsafeEntry, or std::runtime_error when the folders or the tool cannot be
// written or the tool cannot be started there.
// `confinable`: the image is a program that runs in the sandbox (the real FFmpeg, static and
// needing nothing but its input and its folder), not a script that needs an interpreter.
ProvisionedTool ProvisionTool(const platform::HeldFolder& temporary,
                              std::span<const std::uint8_t> image, std::string_view imageName,
                              bool confinable, bool keepForeign);

// The tool's version text: "v" and the digits and points of its version line, or "Unknown".
// Reads the cache unless `force` is set or the cache is missing; otherwise asks the tool and
// writes the cache. Throws platform::UnsafeEntry or std::system_error.
std::string QueryToolVersion(const ProvisionedTool& tool, bool force);

}  // namespace kelvane
