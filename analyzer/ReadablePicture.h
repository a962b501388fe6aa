#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analyzer/FilterGraphs.h"
#include "platform/HeldFolder.h"

namespace kelvane {

struct MeasurementSetup;

// The spectrum picture for people: FFmpeg's picture with its legend (frequency upward in kHz,
// time across, intensity in colour with its scale), the measured cut-off drawn across it as a
// clear line and the frequencies where the estimate changes bands as faint ones. The tool
// renders it in the measurement's own run, from a copy of the audio; the lines are drawn once
// the cut-off is known.
struct ReadablePictures {
  std::string picture;    // PNG; empty when there is none
  std::string thumbnail;  // PNG, kThumbnailWidth pixels wide; empty when there is none
  std::string failure;    // why there is no picture
};

// The lines' colours, as FFmpeg reads them ("0xRRGGBB", "@" and the opacity if not opaque), and
// the cut-off line's thickness in pixels; the report page's legend shows them. The cut-off is a
// green that the intensity colours (black through purple, red and yellow to white) never reach,
// three pixels thick so that it stays visible in the thumbnail.
inline constexpr std::string_view kCutoffColour = "0x00FF00";
inline constexpr std::int32_t kCutoffThickness = 3;
inline constexpr std::string_view kBandColour = "0xFFFFFF@0.35";

// The failure of a check whose tool left no picture to draw on.
inline constexpr std::string_view kNoPictureRendered = "FFmpeg rendered no picture";

// The name under which the tool writes the picture (ReadableSpectrumFilter) in the work folder.
inline constexpr std::string_view kReadableSpectrumName = "2.bmp";

// The row of the plot area, counted from its bottom, that shows a frequency (Hz) of audio at
// the sample rate; frequencies beyond the plot give its first or last row.
std::int32_t PlotRowOfFrequency(std::int32_t frequency, std::int32_t sampleRate);

// The filter graph that draws the lines on the rendered picture and makes its thumbnail: the
// cut-off line when `cutoff` is a frequency (not negative), the band lines when the sample rate
// is known.
std::string LineDrawingGraph(std::int32_t cutoff, std::int32_t sampleRate);

// Draws the lines on the picture that the measurement's run left in the work folder and reads
// the finished pictures. `frequency` is the measurement's result: a frequency, or an error code
// (a failed run of the tool leaves no picture worth showing).
void FinishReadablePictures(const MeasurementSetup& setup, const platform::HeldFolder& workFolder,
                            std::int32_t frequency, std::int32_t sampleRate,
                            ReadablePictures& pictures);

}  // namespace kelvane
