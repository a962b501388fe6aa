#include "analyzer/ToolProvisioning.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "analyzer/VersionLine.h"
#include "platform/Processors.h"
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

// Who wrote the tool that is there: this build, another build of the program (its stamp names
// another image, or it is the first release's FFmpeg, which had no stamp), or nobody it knows of
// (placed by hand).
enum class Writer { kThisBuild, kAnotherBuild, kHand };

Writer WriterOf(const platform::HeldFolder& folder, const platform::HeldFile& tool,
                std::string_view stamp) {
  const std::optional<platform::HeldFile> written =
      platform::OpenOwnFile(folder, std::string(kStampName));
  if (written) return written->ReadAll() == stamp ? Writer::kThisBuild : Writer::kAnotherBuild;
  const bool firstRelease = tool.ReadAll().find(kFirstReleaseConfiguration) != std::string::npos;
  return firstRelease ? Writer::kAnotherBuild : Writer::kHand;
}

constexpr std::uint64_t kMebibyte = 1024 * 1024;
// The tool keeps a bounded part of the decoded samples in memory, whatever the file's length.
constexpr std::uint64_t kBaseMemory = 1024 * kMebibyte;
constexpr std::uint64_t kMemoryPerProcessor = 96 * kMebibyte;
// The rest goes to a temporary file in the work folder. Decoded, an MPEG audio file grows at
// most about 200 times (Layer II at 8 kbit/s, 24 kHz stereo, as 32-bit samples).
constexpr std::uint64_t kLargestWrittenFile = 16 * kMebibyte;
constexpr std::uint64_t kWrittenBytesPerInputByte = 256;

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
                              std::span<const std::uint8_t> image, std::string_view stamp,
                              bool confinable) {
  platform::HeldFolder company =
      platform::OpenPrivateFolder(temporary, std::string(kCompanyFolderName));
  platform::HeldFolder folder = platform::OpenPrivateFolder(company, std::string(kToolFolderName));
  const std::string toolName(kToolName);
  std::optional<platform::HeldFile> existing = platform::OpenOwnFile(folder, toolName);
  const Writer writer = existing ? WriterOf(folder, *existing, stamp) : Writer::kAnotherBuild;
  const bool write = writer == Writer::kAnotherBuild;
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
  ProvisionedTool tool{std::move(company), std::move(folder), std::move(program),
                       confinable && writer != Writer::kHand};
  if (write) {
    QueryToolVersion(tool, true);
    // Written last: a run stopped before this point leaves no stamp or the old one, and the
    // next run writes the tool again.
    platform::WriteFileAtomically(tool.folder, std::string(kStampName), AsBytes(stamp),
                                  platform::FileMode::kPrivate);
  }
  return tool;
}

platform::Confinement ToolConfinement(bool confined, std::uint64_t inputBytes) {
  const auto processors = static_cast<std::uint64_t>(platform::AvailableProcessorCount());
  return {confined, kBaseMemory + kMemoryPerProcessor * processors,
          kLargestWrittenFile + kWrittenBytesPerInputByte * inputBytes};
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
  platform::WriteFileAtomically(tool.folder, cacheName, AsBytes(text),
                                platform::FileMode::kPrivate);
  return text;
}

}  // namespace kelvane
