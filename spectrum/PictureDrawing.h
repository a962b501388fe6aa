#pragma once

#include <cstdint>
#include <string>

#include "analyzer/Mp3Analyzer.h"

namespace kelvane {

struct ReadablePictures;
struct SecondOpinion;
struct Colour;

// The lines' colours and opacities, and the cut-off line's thickness in pixels; the report page's
// legend shows them. The cut-off is a green that the intensity colours (black through purple,
// red and yellow to white) never reach, three pixels thick so that it stays visible in the
// thumbnail.
struct LineColour {
  std::uint8_t red, green, blue;
  double opacity;
};
inline constexpr LineColour kCutoffColour{0, 255, 0, 1};
inline constexpr std::int32_t kCutoffThickness = 3;
inline constexpr LineColour kBandColour{255, 255, 255, 0.35};

// A frequency (Hz) in kHz with two decimals: "16.76 kHz".
std::string Kilohertz(std::int32_t hertz);

// The row of the plot area, counted from its bottom, that shows a frequency (Hz) of audio at
// the sample rate; frequencies beyond the plot give its first or last row.
std::int32_t PlotRowOfFrequency(std::int32_t frequency, std::int32_t sampleRate);

// What a check found of a file, for its pictures.
struct CheckedFile {
  const std::string& path;
  std::int32_t bitRate;    // declared, kbit/s; not positive when unknown
  std::int32_t frequency;  // the cut-off (Hz) or an error code
  std::int32_t realRate;   // the estimate (kbit/s) or an error code
  MatchState matched;
  const SecondOpinion& opinion;
};

// The picture's two title lines: the file's name (shortened in the middle to fit `columns`
// characters) with its declared rate, sample rate and channels; then the outcome, or why there
// is none, and the second opinion.
std::u32string TitleOfFile(const CheckedFile& file, std::int32_t columns);
std::u32string TitleOfOutcome(const CheckedFile& file);

// Makes the pictures from the one the tool rendered: the title above the plot, the cut-off line
// (when one was measured) and the band lines across it, each labelled where its label fits, and
// with kDrawn the thumbnail of the plot's upper half (where cut-offs are) with its own lines and
// labels, both as PNG. Sets `pictures.failure` and leaves no picture when that cannot be done.
// Only a report shows thumbnails: a picture beside its file has none.
enum class Thumbnail { kNone, kDrawn };
void DrawReadablePictures(const CheckedFile& file, ReadablePictures& pictures, Thumbnail thumbnail);

}  // namespace kelvane
