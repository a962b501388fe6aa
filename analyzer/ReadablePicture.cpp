#include "analyzer/ReadablePicture.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "analyzer/BandTable.h"
#include "analyzer/ErrorCodes.h"
#include "analyzer/SpectrumMeasurement.h"
#include "platform/FileSystem.h"
#include "platform/Subprocess.h"

namespace kelvane {
namespace {

constexpr std::string_view kPictureName = "3.png";
constexpr std::string_view kThumbnailName = "4.png";
// Drawing on a picture of fixed size takes a fraction of a second; a tool that takes far longer
// is stopped, and the check goes without its pictures.
constexpr std::chrono::seconds kDrawingWait{30};
// FFmpeg's legend leaves 64 pixels below the plot area, which it centres across the picture.
constexpr std::int32_t kLegendBelowPlot = 64;

// A horizontal line across the plot area, centred on the row (counted from the plot's bottom).
std::string HorizontalLine(std::int32_t row, std::int32_t thickness, std::string_view colour) {
  const std::int32_t top = kLegendBelowPlot + 1 + row + thickness / 2;
  return "drawbox=x=(iw-" + std::to_string(kPlotWidth) + ")/2:y=ih-" + std::to_string(top) +
         ":w=" + std::to_string(kPlotWidth) + ":h=" + std::to_string(thickness) +
         ":color=" + std::string(colour) + ":t=fill";
}

std::vector<std::string> DrawingArguments(const platform::HeldFolder& workFolder,
                                          const std::string& graph) {
  // The input is the one picture under its name as it is: a '%' in the folder's path is not a
  // pattern. One picture is too little work for the filters' threads, and the fastest
  // compression keeps the drawing a small part of a check.
  std::vector<std::string> arguments{"-y",
                                     "-f",
                                     "image2",
                                     "-pattern_type",
                                     "none",
                                     "-i",
                                     ToolPathInWorkFolder(workFolder, kReadableSpectrumName),
                                     "-filter_complex_threads",
                                     "1",
                                     "-filter_complex",
                                     graph};
  for (const auto& [label, name] :
       {std::pair{"[full]", kPictureName}, std::pair{"[thumb]", kThumbnailName}}) {
    arguments.insert(arguments.end(), {"-compression_level", "1"});
    arguments = AppendPictureOutput(std::move(arguments), workFolder, label, name);
  }
  return arguments;
}

std::string DrawLines(const MeasurementSetup& setup, const platform::HeldFolder& workFolder,
                      std::int32_t cutoff, std::int32_t sampleRate, ReadablePictures& pictures) {
  const std::string rendered = workFolder.PathThroughHandle(std::string(kReadableSpectrumName));
  if (!platform::IsFile(rendered)) return std::string(kNoPictureRendered);
  platform::Child tool(
      setup.toolPath, DrawingArguments(workFolder, LineDrawingGraph(cutoff, sampleRate)),
      platform::Capture::kError, ToolChildSetup(setup, workFolder, platform::kNoHandle, 0));
  std::string log;
  const std::optional<int> status = tool.WaitFor(kDrawingWait, &log);
  if (!status) return "FFmpeg took too long to draw the lines";
  if (*status != 0)
    return "FFmpeg could not draw the lines (exit status " + std::to_string(*status) + ")";
  pictures.picture = ReadToolPicture(workFolder, kPictureName);
  pictures.thumbnail = ReadToolPicture(workFolder, kThumbnailName);
  if (pictures.picture.empty() || pictures.thumbnail.empty()) return "FFmpeg wrote no PNG picture";
  return {};
}

}  // namespace

std::int32_t PlotRowOfFrequency(std::int32_t frequency, std::int32_t sampleRate) {
  // The plot's rows are the bins of a transform of twice as many samples: bin k shows
  // k x rate / 1024 Hz.
  const std::int64_t row = std::int64_t{frequency} * 2 * kPlotHeight / std::max(sampleRate, 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 0, kPlotHeight - 1));
}

std::string LineDrawingGraph(std::int32_t cutoff, std::int32_t sampleRate) {
  std::string graph = "[0:v]";
  if (sampleRate > 0) {
    for (const std::int32_t limit : FrequencyBandLimits()) {
      if (std::int64_t{limit} * 2 >= sampleRate) break;
      graph += HorizontalLine(PlotRowOfFrequency(limit, sampleRate), 1, kBandColour) + ",";
    }
    if (cutoff >= 0) {
      graph +=
          HorizontalLine(PlotRowOfFrequency(cutoff, sampleRate), kCutoffThickness, kCutoffColour) +
          ",";
    }
  }
  return graph + "split[full][small];[small]scale=" + std::to_string(kThumbnailWidth) +
         ":-2:flags=area[thumb]";
}

void FinishReadablePictures(const MeasurementSetup& setup, const platform::HeldFolder& workFolder,
                            std::int32_t frequency, std::int32_t sampleRate,
                            ReadablePictures& pictures) {
  // A tool that failed may have drawn part of the audio, or nothing: no picture to go by.
  if (frequency == error::kInputFileError || frequency == error::kGenerateSpectrumFailed) {
    pictures.failure = std::string(kNoPictureRendered);
    return;
  }
  try {
    pictures.failure = DrawLines(setup, workFolder, frequency, sampleRate, pictures);
  } catch (const std::exception& failure) {
    pictures.failure = std::string("the picture could not be drawn: ") + failure.what();
  }
  if (!pictures.failure.empty()) {
    pictures.picture.clear();
    pictures.thumbnail.clear();
  }
}

}  // namespace kelvane
