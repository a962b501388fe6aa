#include "analyzer/ToolProvisioning.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "analyzer/ToolConfinement.h"
#include "analyzer/VersionLine.h"
#include "platform/FileIdentity.h"
#include "platform/OutputFile.h"
#include "platform/Subprocess.h"

namespace kelvane {
namespace {

constexpr std::string_view kUnknownVersion = "Unknown";

// The first release wrote no stamp; its FFmpeg is known by the configuration built into it
// (without the descriptor protocol that checks now need).
constexpr std::string_view kFirstReleaseConfiguration =
    "--enable-protocol=file --enable-demuxer=mp3 --enable-decoder='mp3,mp3float'";

// The stamp: the image's name and the identity of the tool file that was found to be that image,
// so that later runs know the unchanged file without reading it. (Earlier builds wrote the name
// alone.)
std::string StampText(std::string_view imageName, const platform::FileIdentity& identity) {
  return std::string(imageName) + ' ' + std::to_string(identity.size) + ' ' +
         std::to_string(identity.number) + ' ' + std::to_string(identity.modified);
}

std::string_view StampedImage(std::string_view stamp) { return stamp.substr(0, stamp.find(' ')); }

// What the tool there is: this build's image (with a stamp that says so, or without one, as a
// run stopped before writing it leaves it), another build's (its stamp names another image, or
// it is the first release's FFmpeg, which had no stamp), or a program that nobody it knows of
// wrote (put there by hand, or changed since).
enum class Origin { kThisBuild, kThisBuildUnstamped, kAnotherBuild, kForeign };

Origin OriginOf(const platform::HeldFolder& folder, const platform::HeldFile& tool,
                std::span<const std::uint8_t> image, std::string_view imageName) {
  std::optional<std::string> stamp;
  if (const std::optional<platform::HeldFile> written =
          platform::OpenOwnFile(folder, std::string(kStampName))) {
    stamp = written->ReadAll();
  }
  if (stamp == StampText(imageName, platform::IdentityOf(tool))) return Origin::kThisBuild;
  const std::string content = tool.ReadAll();
  if (std::ranges::equal(platform::AsBytes(content), image)) return Origin::kThisBuildUnstamped;
  if (stamp && StampedImage(*stamp) != imageName) return Origin::kAnotherBuild;
  if (content.find(kFirstReleaseConfiguration) != std::string::npos) return Origin::kAnotherBuild;
  return Origin::kForeign;
}

// The tool file, or where its file system does not let programs start (a folder mounted
// noexec), a sealed copy of it in memory.
platform::HeldFile StartableTool(const platform::HeldFolder& folder, platform::HeldFile tool) {
  if (platform::AllowsExecution(folder)) return tool;
  if (std::optional<platform::HeldFile> inMemory =
          platform::ExecutableInMemory(platform::AsBytes(tool.ReadAll()))) {
    return std::move(*inMemory);
  }
  throw std::runtime_error("cannot start programs from " + folder.path() +
                           ": its file system is mounted noexec; set TMPDIR to a folder where "
                           "programs may be started");
}

}  // namespace

ProvisionedTool ProvisionTool(const platform::HeldFolder& temporary,
                              std::span<const std::uint8_t> image, std::string_view imageName,
                              bool confinable, bool keepForeign) {
  platform::HeldFolder company =
      platform::OpenPrivateFolder(temporary, std::string(kCompanyFolderName));
  platform::HeldFolder folder = platform::OpenPrivateFolder(company, std::string(kToolFolderName));
  const std::string toolName(kToolName);
  std::optional<platform::HeldFile> existing = platform::OpenOwnFile(folder, toolName);
  const Origin origin =
      existing ? OriginOf(folder, *existing, image, imageName) : Origin::kAnotherBuild;
  const bool foreign = origin == Origin::kForeign && keepForeign;
  const bool write = origin == Origin::kAnotherBuild || (origin == Origin::kForeign && !foreign);
  if (write) {
    existing.reset();
    // The old cache describes the old tool; until the new one has answered there is none.
    platform::RemoveFile(folder, std::string(kVersionCacheName));
    platform::WriteFileAtomically(folder, toolName, image, platform::FileMode::kPrivateExecutable);
  }
  std::optional<platform::HeldFile> file =
      write ? platform::OpenOwnFile(folder, toolName) : std::move(existing);
  if (!file) throw std::runtime_error("the tool vanished from " + folder.path());
  // The identity of the very file that was written or compared, whatever stands under its name
  // by now.
  const platform::FileIdentity identity = platform::IdentityOf(*file);
  platform::HeldFile program = StartableTool(folder, std::move(*file));
  ProvisionedTool tool{std::move(company), std::move(folder), std::move(program),
                       confinable && !foreign, foreign};
  if (write) QueryToolVersion(tool, true);
  if (write || origin == Origin::kThisBuildUnstamped) {
    // Written last: a run stopped before this point leaves no stamp or the old one, and the
    // next run knows the tool by its content or writes it again.
    platform::WriteFileAtomically(tool.folder, std::string(kStampName),
                                  platform::AsBytes(StampText(imageName, identity)),
                                  platform::FileMode::kPrivate);
  }
  return tool;
}

std::string QueryToolVersion(const ProvisionedTool& tool, bool force) {
  const std::string cacheName(kVersionCacheName);
  if (!force) {
    if (const std::optional<platform::HeldFile> cache =
            platform::OpenOwnFile(tool.folder, cacheName)) {
      return cache->ReadAll();
    }
  }
  platform::Child child(tool.path(), {"-version"}, platform::Capture::kOutput,
                        {.program = tool.program.handle(),
                         .withoutVariables = kToolOwnVariables,
                         .confinement = ToolConfinement(tool.confined, 0)});
  const std::optional<std::string> line = child.CapturedOutput().ReadLine();
  // The rest of the output is not needed; the tool finishes on its own.
  child.CapturedOutput().Close();
  child.Detach();
  if (!line) return std::string(kUnknownVersion);
  const std::optional<std::string> version = MatchVersionLine(*line);
  if (!version) return std::string(kUnknownVersion);
  const std::string text = "v" + *version;
  platform::WriteFileAtomically(tool.folder, cacheName, platform::AsBytes(text),
                                platform::FileMode::kPrivate);
  return text;
}

}  // namespace kelvane
