#include "analyzer/ToolProvisioning.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include "analyzer/VersionLine.h"
#include "platform/FileSystem.h"
#include "platform/Subprocess.h"

namespace kelvane {
namespace {

#ifdef _WIN32
constexpr std::string_view kExecutableSuffix = ".exe";
#else
constexpr std::string_view kExecutableSuffix = "";
#endif

constexpr std::string_view kUnknownVersion = "Unknown";

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void RequireSafe(const std::string& path, platform::EntryKind kind) {
  if (const std::optional<std::string> reason = platform::UnsafeOwnEntry(path, kind)) {
    throw UnsafeToolFolder(path, *reason);
  }
}

// Creates the folder (private to the user) unless it exists, then checks that it is safe. A
// folder that another run created at the same moment is fine.
void EnsurePrivateFolder(const std::string& path) {
  if (!platform::EntryExists(path) && !platform::CreatePrivateFolder(path)) {
    const int creationError = errno;
    if (!platform::EntryExists(path)) {
      throw std::system_error(creationError, std::generic_category(),
                              "cannot create the folder " + path);
    }
  }
  RequireSafe(path, platform::EntryKind::kFolder);
}

// The first release wrote no stamp; its FFmpeg is known by the configuration built into it
// (without the descriptor protocol that checks now need).
constexpr std::string_view kFirstReleaseConfiguration =
    "--enable-protocol=file --enable-demuxer=mp3 --enable-decoder='mp3,mp3float'";

// A stamp that names another image: the tool is another build's. No stamp: placed by hand,
// unless it is the first release's FFmpeg.
bool WrittenByAnotherBuild(const ToolPaths& paths, std::string_view stamp) {
  if (!platform::EntryExists(paths.stamp)) {
    return platform::ReadWholeFile(paths.tool).find(kFirstReleaseConfiguration) !=
           std::string::npos;
  }
  RequireSafe(paths.stamp, platform::EntryKind::kFile);
  return platform::ReadWholeFile(paths.stamp) != stamp;
}

}  // namespace

ToolPaths ToolPaths::Under(const std::string& temporaryFolder) {
  constexpr char separator = platform::kPathSeparator;
  ToolPaths paths;
  paths.companyFolder = temporaryFolder + "Quillfen";
  paths.toolFolder = paths.companyFolder + separator + "ffmpeg";
  paths.tool = paths.toolFolder + separator + "ffmpeg" + std::string(kExecutableSuffix);
  paths.versionCache = paths.toolFolder + separator + "ffmpeg.ver";
  paths.stamp = paths.toolFolder + separator + "ffmpeg.stamp";
  return paths;
}

UnsafeToolFolder::UnsafeToolFolder(const std::string& path, const std::string& reason)
    : std::runtime_error("refusing to use " + path + ": " + reason +
                         "; set TMPDIR to a private folder") {}

void ProvisionTool(const ToolPaths& paths, std::span<const std::uint8_t> image,
                   std::string_view stamp) {
  EnsurePrivateFolder(paths.companyFolder);
  EnsurePrivateFolder(paths.toolFolder);
  if (platform::EntryExists(paths.tool)) {
    RequireSafe(paths.tool, platform::EntryKind::kFile);
    if (!WrittenByAnotherBuild(paths, stamp)) return;
    // The old cache describes the old tool; until the new one has answered there is none.
    platform::RemoveFile(paths.versionCache);
  }
  platform::WriteFileAtomically(paths.tool, image, platform::FileMode::kPrivateExecutable);
  QueryToolVersion(paths, true);
  // Written last: a run stopped before this point leaves the old stamp, and the next run writes
  // the tool again.
  platform::WriteFileAtomically(paths.stamp, AsBytes(std::string(stamp)),
                                platform::FileMode::kPrivate);
}

std::string QueryToolVersion(const ToolPaths& paths, bool force) {
  if (!force && platform::EntryExists(paths.versionCache)) {
    RequireSafe(paths.versionCache, platform::EntryKind::kFile);
    return platform::ReadWholeFile(paths.versionCache);
  }
  platform::Child tool(paths.tool, {"-version"}, platform::Capture::kOutput,
                       {.withoutVariables = kToolOwnVariables});
  const std::optional<std::string> line = tool.CapturedOutput().ReadLine();
  // The rest of the output is not needed; the tool finishes on its own.
  tool.CapturedOutput().Close();
  tool.Detach();
  if (!line) return std::string(kUnknownVersion);
  const std::optional<std::string> version = MatchVersionLine(*line);
  if (!version) return std::string(kUnknownVersion);
  const std::string text = "v" + *version;
  platform::WriteFileAtomically(paths.versionCache, AsBytes(text), platform::FileMode::kPrivate);
  return text;
}

}  // namespace kelvane
