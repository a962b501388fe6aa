#include "analyzer/SpectrumMeasurement.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "analyzer/ErrorCodes.h"
#include "analyzer/SpectrumPicture.h"
#include "analyzer/StreamLine.h"
#include "analyzer/ToolProvisioning.h"
#include "platform/CheckedInput.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "platform/Subprocess.h"

namespace kelvane {
namespace {

constexpr std::string_view kFilterGraph = "showspectrumpic=s=60x2205:legend=0,format=gray";
constexpr std::chrono::milliseconds kToolWait{3000};
constexpr std::uint8_t kDarkThreshold = 40;
constexpr float kDarkRatio = 0.9F;
constexpr std::int32_t kHertzPerRow = 10;  // at 44100 Hz: 22050 Hz over 2205 rows
constexpr std::int64_t kReferenceSampleRate = 44100;

// Eight characters, a point and three, from a to z and 0 to 5: 32 symbols, so that each random
// byte gives one without bias.
std::string RandomFolderName() {
  constexpr std::string_view kSymbols = "abcdefghijklmnopqrstuvwxyz012345";
  std::array<std::uint8_t, 11> bytes{};
  platform::FillRandom(bytes);
  std::string name;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 8) name += '.';
    name += kSymbols[bytes[i] % kSymbols.size()];
  }
  return name;
}

class RemovedWhenDone {
 public:
  explicit RemovedWhenDone(std::string path) : path_(std::move(path)) {}
  ~RemovedWhenDone() { platform::RemoveTree(path_); }
  RemovedWhenDone(const RemovedWhenDone&) = delete;
  RemovedWhenDone& operator=(const RemovedWhenDone&) = delete;

 private:
  std::string path_;
};

std::string FailureKind(const std::exception& failure) {
  if (dynamic_cast<const std::system_error*>(&failure) != nullptr) return "System error";
  if (dynamic_cast<const std::out_of_range*>(&failure) != nullptr) return "Out of range";
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "Out of memory";
  return "Unexpected error";
}

void DescribeFailure(const std::exception& failure, const std::string& path) {
  platform::WriteStandardOutput(
      FailureKind(failure) + ": " + failure.what() + std::string(platform::kLineTerminator) +
      "   at Mp3Analyzer::GetFrequency(\"" + platform::ShownName(platform::Stream::kOutput, path) +
      "\")" + std::string(platform::kLineTerminator));
}

std::int32_t RowToFrequency(std::int32_t row, std::int32_t sampleRate) {
  std::int64_t frequency = std::int64_t{row} * kHertzPerRow;
  if (sampleRate != kReferenceSampleRate) frequency = frequency * sampleRate / kReferenceSampleRate;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(frequency, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// The tool reads the file that the check opened. On POSIX it gets the open descriptor, so the
// file's name never reaches the tool's log. On Windows it opens the name while the check holds
// the file open against any change; "file:" keeps a name such as pipe:0.mp3 from being taken
// for another kind of input.
std::vector<std::string> InputArguments(const std::string& path) {
#ifdef _WIN32
  return {"-i", "file:" + path};
#else
  (void)path;
  return {"-fd", std::to_string(platform::kInheritedInputDescriptor), "-i", "fd:"};
#endif
}

std::int32_t RenderAndRead(const std::string& toolPath, const platform::CheckedInput& input,
                           const std::string& path, const std::string& workFolder,
                           std::int32_t& sampleRate, std::int32_t& bitRate) {
  const std::string picture = workFolder + "1.bmp";
  std::vector<std::string> arguments{"-y"};
  for (std::string& argument : InputArguments(path)) arguments.push_back(std::move(argument));
  // "-update 1" writes the one picture under its name as it is: a '%' in the temporary folder's
  // path is not a pattern.
  arguments.insert(arguments.end(),
                   {"-filter_complex", std::string(kFilterGraph), "-update", "1", picture});
  platform::Child tool(toolPath, arguments, platform::Capture::kError,
                       {.input = input.handle(), .withoutVariables = kToolOwnVariables});
  // The error output is read while the tool is waited for, and then to its end: a slow tool is
  // waited for without a limit, until it closes its error output.
  std::string text;
  const std::optional<int> status = tool.WaitFor(kToolWait, &text);
  if (status && *status != 0) return error::kInputFileError;
  const std::optional<std::string> rest = tool.CapturedOutput().ReadAll();
  if (status && (!rest || !platform::IsFile(picture))) return error::kGenerateSpectrumFailed;
  text += rest.value_or("");
  ReadStreamParameters(text, sampleRate, bitRate);

  const std::int32_t row = AnalyzeSpectrumFile(picture, kDarkThreshold, kDarkRatio);
  if (row < 0) return row;
  return RowToFrequency(row, sampleRate);
}

}  // namespace

std::int32_t MeasureCutoffFrequency(const MeasurementSetup& setup, const std::string& path,
                                    std::int32_t& sampleRate, std::int32_t& bitRate) {
  sampleRate = -1;
  bitRate = -1;
  const platform::CheckedInput input(path);
  if (input.state() == platform::CheckedInput::State::kMissing) return error::kInputFileNotFound;
  // The tool could not have read it either.
  if (input.state() == platform::CheckedInput::State::kUnreadable) return error::kInputFileError;

  std::string workFolder;
  try {
    workFolder = setup.temporaryFolder + "kel_" + RandomFolderName() + platform::kPathSeparator;
  } catch (const std::exception&) {
    return error::kCreateTempFolderFailed;
  }
  // Never an existing folder: another one of that name is not ours to use.
  if (!platform::CreatePrivateFolder(workFolder)) return error::kCreateTempFolderFailed;
  const RemovedWhenDone removal(workFolder);

  try {
    return RenderAndRead(setup.tool, input, path, workFolder, sampleRate, bitRate);
  } catch (const std::exception& failure) {
    DescribeFailure(failure, path);
    return error::kGenerateSpectrumFailed;
  }
}

}  // namespace kelvane
