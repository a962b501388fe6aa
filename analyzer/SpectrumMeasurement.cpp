#include "analyzer/SpectrumMeasurement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "analyzer/CodecLowpass.h"
#include "analyzer/ErrorCodes.h"
#include "analyzer/FilterGraphs.h"
#include "analyzer/ReadablePicture.h"
#include "analyzer/SecondOpinion.h"
#include "analyzer/SpectrumPicture.h"
#include "analyzer/StreamLine.h"
#include "analyzer/ToolConfinement.h"
#include "analyzer/ToolProvisioning.h"
#include "platform/CheckedInput.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/HeldFile.h"
#include "platform/OutputFile.h"
#include "platform/Processors.h"
#include "platform/Random.h"
#include "platform/Subprocess.h"
#include "platform/WorkFolder.h"

namespace kelvane {
namespace {

constexpr PictureSize kPictureSize{kMeasuredColumns, kMeasuredRows};
constexpr std::chrono::milliseconds kToolWait{3000};
constexpr std::uint8_t kDarkThreshold = 40;
constexpr float kDarkRatio = 0.9F;
constexpr std::int32_t kHertzPerRow = 10;  // at 44100 Hz: 22050 Hz over 2205 rows
constexpr std::int64_t kReferenceSampleRate = 44100;

constexpr std::string_view kWorkFolderPrefix = "kel_";
constexpr std::string_view kFolderSymbols = "abcdefghijklmnopqrstuvwxyz012345";
constexpr std::string_view kPictureName = "1.bmp";

// Eight characters, a point and three, from a to z and 0 to 5: 32 symbols, so that each random
// byte gives one without bias.
std::string RandomFolderName() {
  std::array<std::uint8_t, 11> bytes{};
  platform::FillRandom(bytes);
  std::string name(kWorkFolderPrefix);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 8) name += '.';
    name += kFolderSymbols[bytes[i] % kFolderSymbols.size()];
  }
  return name;
}

// The work folder of one check, removed with everything in it when the check ends.
class WorkFolder {
 public:
  WorkFolder(const platform::HeldFolder& temporary, std::string name, platform::HeldFolder folder)
      : temporary_(temporary), name_(std::move(name)), folder_(std::move(folder)) {}
  ~WorkFolder() { platform::RemoveWorkFolder(temporary_, std::move(folder_), name_); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const platform::HeldFolder& folder() const { return folder_; }

 private:
  const platform::HeldFolder& temporary_;
  std::string name_;
  platform::HeldFolder folder_;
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

// Whether a tool that has closed its error output exits, within the usual wait, with a failure.
bool ExitsWithFailure(platform::Child& tool) {
  const std::optional<int> status = tool.WaitFor(kToolWait);
  return status && *status != 0;
}

// The path by which the tool names `name` in the check's work folder (through the folder's
// descriptor where the system has one).
std::string ToolPathInWorkFolder(const platform::HeldFolder& workFolder, std::string_view name) {
  return workFolder.PathThroughHandle(std::string(name), platform::kInheritedFolderDescriptor);
}

// The arguments with those that write the graph's output `label` (or its only output, for an
// empty label) as the one picture `name` in the work folder.
std::vector<std::string> AppendPictureOutput(std::vector<std::string> arguments,
                                             const platform::HeldFolder& workFolder,
                                             std::string_view label, std::string_view name) {
  if (!label.empty()) arguments.insert(arguments.end(), {"-map", std::string(label)});
  // "-update 1" writes the one picture under its name as it is: a '%' in the temporary folder's
  // path is not a pattern.
  arguments.insert(arguments.end(), {"-update", "1", ToolPathInWorkFolder(workFolder, name)});
  return arguments;
}

// Samples of a long file that do not fit in the tool's memory go to a temporary file: in the
// work folder, which goes with the check, never in a folder that others share.
std::string TemporaryFilesFolder(const platform::HeldFolder& workFolder) {
  return ToolPathInWorkFolder(workFolder, ".");
}

// How a check starts the tool in its work folder: in its confinement, with the open file it
// reads (`input`, of `inputBytes`, or kNoHandle), its temporary files kept in the work folder.
platform::ChildSetup ToolChildSetup(const MeasurementSetup& setup,
                                    const platform::HeldFolder& workFolder,
                                    platform::NativeHandle input, std::uint64_t inputBytes) {
  return {.input = input,
          .program = setup.program,
          .folder = workFolder.handle(),
          .withoutVariables = kToolOwnVariables,
          .variables = {{"TMPDIR", TemporaryFilesFolder(workFolder)}},
          .confinement = ToolConfinement(setup.confined, inputBytes)};
}

// The tool's arguments after its input: the measurement's picture, and with `readable` the
// picture for people from a copy of the same audio.
std::vector<std::string> OutputArguments(const platform::HeldFolder& workFolder, bool readable) {
  std::vector<std::string> arguments{"-filter_complex"};
  if (!readable) {
    arguments.push_back(MeasurementFilter());
    return AppendPictureOutput(std::move(arguments), workFolder, "", kPictureName);
  }
  const std::vector<FilterBranch> branches = MeasuredAndReadableBranches();
  arguments.push_back(SplitGraph(branches));
  arguments =
      AppendPictureOutput(std::move(arguments), workFolder, branches[0].output, kPictureName);
  return AppendPictureOutput(std::move(arguments), workFolder, branches[1].output,
                             kReadableSpectrumName);
}

// The wall in the audio, read from the measured picture.
WallMeasurement ReadWall(const platform::HeldFolder& workFolder, std::int32_t sampleRate,
                         const SecondOpinion& opinion) {
  const std::string bitmap = ReadToolPicture(workFolder, kPictureName);
  if (bitmap.empty()) return {};
  const EncodingMode mode = opinion.header.mode;
  const CodecFamily family = CodecFamilyOf(opinion.stream.codec);
  return MeasureWall(
      platform::AsBytes(bitmap), sampleRate,
      {.variableRate = mode == EncodingMode::kVariable || mode == EncodingMode::kAverage,
       .layerTwo = opinion.header.layer == 2,
       .noiseFilled = family == CodecFamily::kOpus});
}

// The checks whose tool runs, this process's, counted while one starts its tool: they share the
// processors.
std::atomic<std::int32_t> toolsRunning{0};

struct RunningTool {
  RunningTool() : count(++toolsRunning) {}
  ~RunningTool() { --toolsRunning; }
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  // Those running as this one starts, itself included.
  const std::int32_t count;
};

std::int32_t RenderAndRead(const MeasurementSetup& setup, const platform::CheckedInput& input,
                           const std::string& path, const platform::HeldFolder& workFolder,
                           bool readable, StreamDescription* description, std::int32_t& sampleRate,
                           std::int32_t& bitRate) {
  // The tool and the picture reader both name the picture through the held work folder, so
  // nothing put in the folder's place is written or read.
  const std::string picture = workFolder.PathThroughHandle(std::string(kPictureName));
  const RunningTool running;
  std::vector<std::string> arguments{"-y"};
  for (std::string& argument : CheckOptions(platform::AvailableProcessorCount(), running.count)) {
    arguments.push_back(std::move(argument));
  }
  for (std::string& argument : InputArguments(path)) arguments.push_back(std::move(argument));
  for (std::string& argument : OutputArguments(workFolder, readable)) {
    arguments.push_back(std::move(argument));
  }
  platform::Child tool(setup.toolPath, arguments, platform::Capture::kError,
                       ToolChildSetup(setup, workFolder, input.handle(), input.size()));
  // The error output is read while the tool is waited for, and then to its end: a slow tool is
  // waited for without a limit, until it closes its error output.
  std::string text;
  const std::optional<int> status = tool.WaitFor(kToolWait, &text);
  if (status && *status != 0) return error::kInputFileError;
  const std::optional<std::string> rest = tool.CapturedOutput().ReadAll();
  if (status && (!rest || !platform::IsFile(picture))) return error::kGenerateSpectrumFailed;
  // A slow tool that then fails (out of memory, a full disk) may still have written a picture
  // of part of the audio: its exit status, once it has closed its output, is examined too.
  if (!status && ExitsWithFailure(tool)) return error::kInputFileError;
  text += rest.value_or("");
  const StreamDescription read = ReadStreamDescription(text);
  // kelvane judges MPEG audio alone, as when its tool read nothing else: other audio it was given
  // under an MP3's name is an input the check cannot read.
  if (description == nullptr && CodecFamilyOf(read.codec) != CodecFamily::kMpeg) {
    return error::kInputFileError;
  }
  ReadStreamParameters(text, sampleRate, bitRate);
  if (description != nullptr) *description = read;

  const std::int32_t row = AnalyzeSpectrumFile(picture, kDarkThreshold, kDarkRatio, kPictureSize);
  if (row < 0) return row;
  return RowToFrequency(row, sampleRate);
}

}  // namespace

std::string ReadToolPicture(const platform::HeldFolder& workFolder, std::string_view name) {
  const std::optional<platform::HeldFile> file =
      platform::OpenOwnFile(workFolder, std::string(name), platform::OwnFilePlace::kWorkFolder);
  return file ? file->ReadAll() : std::string();
}

bool IsWorkFolderName(std::string_view name) {
  if (!name.starts_with(kWorkFolderPrefix)) return false;
  name.remove_prefix(kWorkFolderPrefix.size());
  if (name.size() != 12 || name[8] != '.') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != 8 && kFolderSymbols.find(name[i]) == std::string_view::npos) return false;
  }
  return true;
}

std::int32_t MeasureCutoffFrequency(const MeasurementSetup& setup, const std::string& path,
                                    std::int32_t& sampleRate, std::int32_t& bitRate,
                                    ReadablePictures* pictures, SecondOpinion* opinion) {
  sampleRate = -1;
  bitRate = -1;
  const platform::CheckedInput input(path);
  if (input.state() == platform::CheckedInput::State::kMissing) return error::kInputFileNotFound;
  // The tool could not have read it either.
  if (input.state() == platform::CheckedInput::State::kUnreadable) return error::kInputFileError;

  std::string name;
  try {
    name = RandomFolderName();
  } catch (const std::exception&) {
    return error::kCreateTempFolderFailed;
  }
  // Never an existing folder: another one of that name is not ours to use.
  std::optional<platform::HeldFolder> created = platform::CreateWorkFolder(setup.temporary, name);
  if (!created) return error::kCreateTempFolderFailed;
  const WorkFolder workFolder(setup.temporary, name, std::move(*created));

  try {
    const std::int32_t frequency =
        RenderAndRead(setup, input, path, workFolder.folder(), pictures != nullptr,
                      opinion != nullptr ? &opinion->stream : nullptr, sampleRate, bitRate);
    // Only MPEG audio has frame headers: in other audio, bytes that look like one are not.
    if (opinion != nullptr && CodecFamilyOf(opinion->stream.codec) == CodecFamily::kMpeg) {
      opinion->header = ReadEncoderHeader(input);
      opinion->seconds = DurationSeconds(opinion->header, input.size());
    } else if (opinion != nullptr) {
      opinion->seconds = opinion->stream.seconds;
    }
    if (opinion != nullptr && frequency >= 0) {
      opinion->sampleRate = sampleRate;
      opinion->wall = ReadWall(workFolder.folder(), sampleRate, *opinion);
    }
    if (pictures != nullptr) KeepRenderedPicture(workFolder.folder(), frequency, *pictures);
    return frequency;
  } catch (const std::exception& failure) {
    DescribeFailure(failure, path);
    if (pictures != nullptr) pictures->failure = std::string(kNoPictureRendered);
    return error::kGenerateSpectrumFailed;
  }
}

}  // namespace kelvane
