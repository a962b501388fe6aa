#include "spectrum/PictureDrawing.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "analyzer/BandTable.h"
#include "analyzer/CodecLowpass.h"
#include "analyzer/FilterGraphs.h"
#include "analyzer/ReadablePicture.h"
#include "analyzer/SecondOpinion.h"
#include "frontend/ResultCode.h"
#include "platform/OutputFile.h"
#include "spectrum/BitmapFont.h"
#include "spectrum/CheckFailure.h"
#include "spectrum/PngWriter.h"
#include "spectrum/Raster.h"

namespace kelvane {
namespace {

// FFmpeg's legend leaves 64 pixels above and below the plot area, which it centres across the
// picture.
constexpr std::int32_t kLegendBesidePlot = 64;
// The title's lines in the legend's space above the plot, clear of the time labels there.
constexpr std::int32_t kTitleTop = 4;
constexpr std::int32_t kTitleLeft = 8;
// The labels' distance from the plot's edge and from their line, and the dark box behind them
// that keeps them readable on a loud spectrum.
constexpr std::int32_t kLabelInset = 4;
constexpr std::int32_t kLabelGap = 1;
constexpr Colour kLabelBox{0, 0, 0};
constexpr double kLabelBoxOpacity = 0.6;
constexpr Colour kTitleColour{255, 255, 255};
constexpr Colour kBandLabelColour{200, 200, 200};

Colour ColourOf(const LineColour& line) { return {line.red, line.green, line.blue}; }

std::u32string Ascii(const std::string& text) { return std::u32string(text.begin(), text.end()); }

// Where the plot's rows are in a picture: `firstRow` at `bottom`, `rowsPerPixel` rows a pixel
// upward to `lastRow`.
struct PlotArea {
  std::int32_t left, bottom, width;
  std::int32_t firstRow, lastRow, rowsPerPixel;
  std::int32_t top() const { return bottom - (lastRow - firstRow) / rowsPerPixel; }
  bool Shows(std::int32_t row) const { return row >= firstRow && row <= lastRow; }
  std::int32_t YOf(std::int32_t row) const { return bottom - (row - firstRow) / rowsPerPixel; }
};

struct Box {
  std::int32_t x, y, width, height;
  bool Overlaps(const Box& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
  }
};

// Lines and labels on one picture of the plot; a label goes where it overlaps no earlier one nor
// the cut-off line and stays inside the plot, else it is left out.
class PlotDrawing {
 public:
  PlotDrawing(Raster& raster, const PlotArea& area) : raster_(raster), area_(area) {}

  // A line; `kept` keeps labels off it.
  void Line(std::int32_t row, std::int32_t thickness, const LineColour& colour, bool kept) {
    const Box line{area_.left, area_.YOf(row) - thickness / 2, area_.width, thickness};
    raster_.Fill(line.x, line.y, line.width, line.height, ColourOf(colour), colour.opacity);
    if (kept) placed_.push_back(line);
  }

  // A label just above the line at `row` (below it when there is no room above), at the plot's
  // left or right edge.
  void Label(std::int32_t row, std::int32_t thickness, const std::u32string& text, Colour colour,
             bool right) {
    const std::int32_t width = TextWidth(text) + 2;
    const std::int32_t x =
        right ? area_.left + area_.width - kLabelInset - width : area_.left + kLabelInset;
    const std::int32_t lineY = area_.YOf(row);
    const std::int32_t above = lineY - (thickness + 1) / 2 - kLabelGap - kGlyphHeight;
    const std::int32_t below = lineY + thickness / 2 + 1 + kLabelGap;
    for (const std::int32_t y : {above, below}) {
      const Box box{x, y, width, kGlyphHeight};
      if (y < area_.top() || y + kGlyphHeight > area_.bottom + 1) continue;
      if (std::any_of(placed_.begin(), placed_.end(),
                      [&](const Box& other) { return other.Overlaps(box); })) {
        continue;
      }
      raster_.Fill(box.x, box.y, box.width, box.height, kLabelBox, kLabelBoxOpacity);
      DrawText(raster_, x + 1, y, text, colour);
      placed_.push_back(box);
      return;
    }
  }

 private:
  Raster& raster_;
  PlotArea area_;
  std::vector<Box> placed_;
};

// The band lines below half the sample rate, each labelled with the rate that a cut-off above it
// gives at the plot's right edge, and the cut-off with its frequency at the left edge (its label
// first, so that it always has its place).
void DrawLinesAndLabels(Raster& raster, const PlotArea& area, const CheckedFile& file) {
  const std::int32_t sampleRate = file.opinion.sampleRate;
  if (sampleRate <= 0) return;
  PlotDrawing drawing(raster, area);
  const bool cutoff = file.frequency >= 0 && file.realRate >= 0;
  const std::int32_t cutoffRow = cutoff ? PlotRowOfFrequency(file.frequency, sampleRate) : -1;
  std::vector<std::int32_t> limits;
  for (const std::int32_t limit : FrequencyBandLimits()) {
    if (std::int64_t{limit} * 2 >= sampleRate) break;
    const std::int32_t row = PlotRowOfFrequency(limit, sampleRate);
    if (area.Shows(row)) drawing.Line(row, 1, kBandColour, false);
    limits.push_back(limit);
  }
  if (cutoff) {
    if (area.Shows(cutoffRow)) {
      drawing.Line(cutoffRow, kCutoffThickness, kCutoffColour, true);
      drawing.Label(cutoffRow, kCutoffThickness, Ascii("cut-off " + Kilohertz(file.frequency)),
                    ColourOf(kCutoffColour), false);
    } else if (cutoffRow < area.firstRow) {
      // Below the thumbnail's part of the plot: said at its bottom.
      drawing.Label(area.firstRow, 0, Ascii("cut-off " + Kilohertz(file.frequency)) + U" \u2193",
                    ColourOf(kCutoffColour), false);
    }
  }
  // The table's top (a line only at sample rates above 44.1 kHz) starts no rate of its own:
  // a rate is labelled at the lowest line it starts at.
  std::int32_t labelled = -1;
  for (const std::int32_t limit : limits) {
    const std::int32_t rate = EstimateBitrateFromFrequency(limit);
    const std::int32_t row = PlotRowOfFrequency(limit, sampleRate);
    if (rate == std::exchange(labelled, rate) || !area.Shows(row)) continue;
    drawing.Label(row, 1, Ascii(std::to_string(rate) + " kbit/s"), kBandLabelColour, true);
  }
}

std::u32string Shortened(const std::u32string& text, std::size_t columns) {
  if (text.size() <= columns) return text;
  if (columns == 0) return {};
  const std::size_t kept = columns - 1;
  return text.substr(0, kept - kept / 2) + U"\u2026" + text.substr(text.size() - kept / 2);
}

std::string SampleRateText(std::int32_t hertz) {
  char text[24];
  std::snprintf(text, sizeof text, hertz % 1000 == 0 ? "%.0f kHz" : "%.1f kHz", hertz / 1000.0);
  return text;
}

}  // namespace

std::string Kilohertz(std::int32_t hertz) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2f kHz", hertz / 1000.0);
  return text;
}

std::int32_t PlotRowOfFrequency(std::int32_t frequency, std::int32_t sampleRate) {
  // The plot's rows are the bins of a transform of twice as many samples: bin k shows
  // k x rate / 1024 Hz.
  const std::int64_t row = std::int64_t{frequency} * 2 * kPlotHeight / std::max(sampleRate, 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 0, kPlotHeight - 1));
}

std::u32string TitleOfFile(const CheckedFile& file, std::int32_t columns) {
  const StreamDescription& stream = file.opinion.stream;
  const CodecFamily family = CodecFamilyOf(stream.codec);
  std::string facts;
  if (family == CodecFamily::kLossless) {
    facts += ", " + stream.codec + " lossless";
    if (stream.bitDepth > 0) facts += ", " + std::to_string(stream.bitDepth) + "-bit";
  } else if (family != CodecFamily::kMpeg) {
    facts += ", " + stream.codec;
  }
  if (file.bitRate > 0 && family != CodecFamily::kLossless) {
    facts += ", " + std::to_string(file.bitRate) + " kbit/s declared";
  }
  if (file.opinion.sampleRate > 0) facts += ", " + SampleRateText(file.opinion.sampleRate);
  const std::int32_t channels =
      file.opinion.header.frame ? file.opinion.header.channels : stream.channels;
  if (channels > 0) facts += channels == 1 ? ", mono" : ", stereo";
  const std::u32string name = DecodeUtf8(platform::NameInPath(file.path));
  const std::int32_t room =
      std::max<std::int32_t>(columns - static_cast<std::int32_t>(facts.size()), 8);
  return Shortened(name, static_cast<std::size_t>(room)) + Ascii(facts);
}

std::u32string TitleOfOutcome(const CheckedFile& file) {
  std::u32string title;
  const std::string verdict = file.matched == MatchState::kMatched ? "genuine" : "fake";
  if (file.matched == MatchState::kAbsent) {
    title = Ascii("no cut-off line: " +
                  CheckFailureReason(CheckFailureCode(file.frequency, file.realRate)));
  } else if (CodecFamilyOf(file.opinion.stream.codec) != CodecFamily::kMpeg) {
    // The band table is MP3's: other audio's verdict is its assessment's.
    title =
        Ascii("cut-off " + Kilohertz(file.frequency) + ": judged by its assessment, " + verdict);
  } else {
    title = Ascii("cut-off " + Kilohertz(file.frequency)) + U" \u2192 " +
            Ascii(std::to_string(file.realRate) + " kbit/s: declared " +
                  std::to_string(file.bitRate) + ", " + verdict);
  }
  const Assessment& assessment = file.opinion.assessment;
  std::string opinion = "; second opinion: " + std::string(AssessmentName(assessment.kind));
  if (assessment.kind == AssessmentKind::kLossySourced && assessment.fitsRate > 0) {
    opinion += ", fits " + std::to_string(assessment.fitsRate) + " kbit/s";
  }
  return title + Ascii(opinion);
}

void DrawReadablePictures(const CheckedFile& file, ReadablePictures& pictures,
                          Thumbnail thumbnail) {
  if (pictures.rendered.empty()) {
    if (pictures.failure.empty()) pictures.failure = std::string(kNoPictureRendered);
    return;
  }
  try {
    Raster raster = ReadBitmap(std::move(pictures.rendered));
    if (raster.width() < kPlotWidth || raster.height() < kPlotHeight + 2 * kLegendBesidePlot) {
      throw std::runtime_error("FFmpeg rendered a picture smaller than the plot");
    }
    const PlotArea plot{(raster.width() - kPlotWidth) / 2,
                        raster.height() - kLegendBesidePlot - 1,
                        kPlotWidth,
                        0,
                        kPlotHeight - 1,
                        1};
    if (thumbnail == Thumbnail::kDrawn) {
      // From the plot as FFmpeg drew it: its own lines and labels at its own size.
      Raster small = raster.Crop(plot.left, plot.top(), kPlotWidth, kPlotHeight / 2).Halved();
      DrawLinesAndLabels(
          small, {0, small.height() - 1, small.width(), kPlotHeight / 2, kPlotHeight - 1, 2}, file);
      pictures.thumbnail = EncodePng(small);
    }
    DrawLinesAndLabels(raster, plot, file);
    const std::int32_t columns = (raster.width() - 2 * kTitleLeft) / kGlyphWidth;
    DrawText(raster, kTitleLeft, kTitleTop, TitleOfFile(file, columns), kTitleColour);
    DrawText(raster, kTitleLeft, kTitleTop + kGlyphHeight + 2,
             Shortened(TitleOfOutcome(file), static_cast<std::size_t>(columns)), kTitleColour);
    pictures.picture = EncodePng(raster);
    pictures.failure.clear();
  } catch (const std::exception& failure) {
    pictures.picture.clear();
    pictures.thumbnail.clear();
    pictures.failure = std::string("the picture could not be drawn: ") + failure.what();
  }
  pictures.rendered.clear();
}

}  // namespace kelvane
