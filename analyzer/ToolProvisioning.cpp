#include "analyzer/ToolProvisioning.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "analyzer/VersionLine.h"
#include "platform/Subprocess.h"

namespace kelvane {
namespace {

constexpr std::string_view kUnknownVersion = "Unknown";

// The first release wrote no stamp; its FFmpeg is known by the configuration built into it
// (without the descriptor protocol that checks now need).
constexpr std::string_view kFirstReleaseConfiguration =
    "--enable-protocol=file --enable-demuxer=mp3 --enable-decoder='mp3,mp3float'";

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A stamp that names another image: the tool is another build's. No stamp: placed by hand,
// unless it is the first release's FFmpeg.
bool WrittenByAnotherBuild(const platform::HeldFolder& folder, const platform::HeldFile& tool,
                           std::string_view stamp) {
  const std::optional<platform::HeldFile> written =
      platform::OpenOwnFile(folder, std::string(kStampName));
  if (!written) return tool.ReadAll().find(kFirstReleaseConfiguration) != std::string::npos;
  return written->ReadAll() != stamp;
}

// The tool file, or where its file system does not let programs start (a folder mounted
// noexec), a sealed copy of it in memory.
platform::HeldFile StartableTool(const platform::HeldFolder& folder, platform::HeldFile tool) {
  if (platform::AllowsExecution(folder)) return tool;
  if (std::optional<platform::HeldFile> inMemory =
          platform::ExecutableInMemory(AsBytes(tool.ReadAll()))) {
    return std::move(*inMemory);
  }
  throw std::runtime_error("cannot start programs from " + folder.path() +
                           ": its file system is mounted noexec; set TMPDIR to a folder where "
                           "programs may be started");
}

}  // namespace

ProvisionedTool ProvisionTool(const platform::HeldFolder& temporary,
                              std::span<const std::uint8_t> image, std::string_view stamp) {
  platform::HeldFolder company =
      platform::OpenPrivateFolder(temporary, std::string(kCompanyFolderName));
  platform::HeldFolder folder = platform::OpenPrivateFolder(company, std::string(kToolFolderName));
  const std::string toolName(kToolName);
  std::optional<platform::HeldFile> existing = platform::OpenOwnFile(folder, toolName);
  const bool write = !existing || WrittenByAnotherBuild(folder, *existing, stamp);
  if (write) {
    existing.reset();
    // The old cache describes the old tool; until the new one has answered there is none.
    platform::RemoveFile(folder, std::string(kVersionCacheName));
    platform::WriteFileAtomically(folder, toolName, image, platform::FileMode::kPrivateExecutable);
  }
  std::optional<platform::HeldFile> file =
      write ? platform::OpenOwnFile(folder, toolName) : std::move(existing);
  if (!file) throw std::runtime_error("the tool vanished from " + folder.path());
  platform::HeldFile program = StartableTool(folder, std::move(*file));
  ProvisionedTool tool{std::move(company), std::move(folder), std::move(program)};
  if (write) {
    QueryToolVersion(tool, true);
    // Written last: a run stopped before this point leaves no stamp or the old one, and the
    // next run writes the tool again.
    platform::WriteFileAtomically(tool.folder, std::string(kStampName), AsBytes(stamp),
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
                        {.program = tool.program.handle(), .withoutVariables = kToolOwnVariables});
  const std::optional<std::string> line = child.CapturedOutput().ReadLine();
  // The rest of the output is not needed; the tool finishes on its own.
  child.CapturedOutput().Close();
  child.Detach();
  if (!line) return std::string(kUnknownVersion);
  const std::optional<std::string> version = MatchVersionLine(*line);
  if (!version) return std::string(kUnknownVersion);
  const std::string text = "v" + *version;
  platform::WriteFileAtomically(tool.folder, cacheName, AsBytes(text),
                                platform::FileMode::kPrivate);
  return text;
}

}  // namespace kelvane
