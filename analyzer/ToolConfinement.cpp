#include "analyzer/ToolConfinement.h"

#include "platform/Processors.h"

namespace kelvane {
namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;
// The tool keeps a bounded part of the decoded samples in memory, whatever the file's length.
constexpr std::uint64_t kBaseMemory = 1024 * kMebibyte;
constexpr std::uint64_t kMemoryPerProcessor = 96 * kMebibyte;
// The rest goes to a temporary file in the work folder. Decoded, an MPEG audio file grows at
// most about 200 times (Layer II at 8 kbit/s, 24 kHz stereo, as 32-bit samples).
constexpr std::uint64_t kLargestWrittenFile = 16 * kMebibyte;
constexpr std::uint64_t kWrittenBytesPerInputByte = 256;

}  // namespace

platform::Confinement ToolConfinement(bool confined, std::uint64_t inputBytes) {
  const auto processors = static_cast<std::uint64_t>(platform::AvailableProcessorCount());
  return {confined, kBaseMemory + kMemoryPerProcessor * processors,
          kLargestWrittenFile + kWrittenBytesPerInputByte * inputBytes};
}

}  // namespace kelvane
