#include "analyzer/WallAnalysis.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace kelvane {
namespace {

constexpr double kLevelsPerDecibel = 255.0 / 120.0;
constexpr double kFloor = -120.0;  // dB: the picture's darkest level
// A stretch of time holds music when its level between 300 Hz and 4 kHz is this far above the
// floor; silence and an encoder's noise stay below it.
constexpr double kAudibleAboveFloor = 40.0;
constexpr double kReferenceLow = 300.0;
constexpr double kReferenceHigh = 4000.0;
// Levels are smoothed over 40 Hz, so that a single row's noise is no edge.
constexpr double kSmoothing = 40.0;
// A wall: at least 20 dB down between the 200 Hz below it and the 200 Hz above it (50 Hz apart
// on either side), everything above it at least 15 dB below the level under it, and that level
// no more than 50 dB below the music's own.
constexpr double kSideWidth = 200.0;
constexpr double kSideGap = 50.0;
constexpr double kWallDrop = 20.0;
constexpr double kStaysDown = 15.0;
constexpr double kBelowMusic = 50.0;
// Where a lowpass can be told from the music's own lack of high notes.
constexpr double kLowestWall = 2000.0;
// One stretch of time shows the wall when its own drop there is at least this.
constexpr double kStretchDrop = 12.0;
// The music reaches a frequency where its long-term level is this far above the floor.
constexpr double kTopAboveFloor = 20.0;

constexpr std::uint16_t kGreyBitsPerPixel = 8;
constexpr std::size_t kBitmapHeaderBytes = 54;

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// The picture as levels in dB: columns of rows, row 0 the lowest frequency.
struct Levels {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<double> values;  // column by column
  double At(std::size_t column, std::size_t row) const { return values[column * height + row]; }
};

std::optional<Levels> ReadLevels(std::span<const std::uint8_t> bitmap) {
  if (bitmap.size() < kBitmapHeaderBytes || bitmap[0] != 'B' || bitmap[1] != 'M') return {};
  const std::size_t offset = LittleEndian(bitmap, 10, 4);
  const auto width = static_cast<std::int32_t>(LittleEndian(bitmap, 18, 4));
  const auto height = static_cast<std::int32_t>(LittleEndian(bitmap, 22, 4));
  if (LittleEndian(bitmap, 28, 2) != kGreyBitsPerPixel || width <= 0 || height <= 0) return {};
  Levels levels{static_cast<std::size_t>(width), static_cast<std::size_t>(height), {}};
  const std::size_t stride = (levels.width + 3) / 4 * 4;
  if (offset > bitmap.size() || (bitmap.size() - offset) / stride < levels.height) return {};
  levels.values.resize(levels.width * levels.height);
  // Rows are stored from the bottom (the lowest frequency) up.
  for (std::size_t row = 0; row < levels.height; ++row) {
    for (std::size_t column = 0; column < levels.width; ++column) {
      levels.values[column * levels.height + row] =
          kFloor + bitmap[offset + row * stride + column] / kLevelsPerDecibel;
    }
  }
  return levels;
}

// A run of rows by frequency, clamped to the picture.
class Grid {
 public:
  Grid(std::size_t rows, std::int32_t sampleRate)
      : rows_(rows), hertzPerRow_(sampleRate / 2.0 / static_cast<double>(rows)) {}
  std::size_t Row(double hertz) const {
    const double row = hertz / hertzPerRow_;
    return static_cast<std::size_t>(std::clamp(row, 0.0, static_cast<double>(rows_ - 1)));
  }
  double Hertz(std::size_t row) const { return (static_cast<double>(row) + 0.5) * hertzPerRow_; }
  std::size_t Rows(double hertz) const {
    return std::max<std::size_t>(1, static_cast<std::size_t>(hertz / hertzPerRow_));
  }
  std::size_t rows() const { return rows_; }

 private:
  std::size_t rows_;
  double hertzPerRow_;
};

double Mean(const std::vector<double>& values, std::size_t first, std::size_t last) {
  if (last <= first) return values[std::min(first, values.size() - 1)];
  return std::accumulate(values.begin() + static_cast<std::ptrdiff_t>(first),
                         values.begin() + static_cast<std::ptrdiff_t>(last), 0.0) /
         static_cast<double>(last - first);
}

std::vector<double> Smoothed(const std::vector<double>& values, std::size_t span) {
  std::vector<double> smoothed(values.size());
  const std::size_t half = span / 2;
  for (std::size_t row = 0; row < values.size(); ++row) {
    const std::size_t first = row > half ? row - half : 0;
    smoothed[row] = Mean(values, first, std::min(values.size(), row + half + 1));
  }
  return smoothed;
}

// The drop across a row: the mean of the band below it less that of the band above it.
struct Sides {
  std::size_t belowFirst, belowLast, aboveFirst, aboveLast;
};

Sides SidesOf(const Grid& grid, std::size_t row) {
  const std::size_t gap = grid.Rows(kSideGap);
  const std::size_t width = grid.Rows(kSideWidth);
  const std::size_t belowLast = row > gap ? row - gap : 0;
  return {belowLast > width ? belowLast - width : 0, belowLast, std::min(grid.rows(), row + gap),
          std::min(grid.rows(), row + gap + width)};
}

double Drop(const std::vector<double>& spectrum, const Sides& sides) {
  return Mean(spectrum, sides.belowFirst, sides.belowLast) -
         Mean(spectrum, sides.aboveFirst, sides.aboveLast);
}

}  // namespace

WallMeasurement MeasureWall(std::span<const std::uint8_t> bitmap, std::int32_t sampleRate) {
  WallMeasurement measurement;
  const std::optional<Levels> levels = ReadLevels(bitmap);
  if (!levels || sampleRate <= 0) return measurement;
  measurement.read = true;
  const Grid grid(levels->height, sampleRate);
  const std::size_t referenceFirst = grid.Row(kReferenceLow);
  const std::size_t referenceLast = grid.Row(kReferenceHigh) + 1;

  // The long-term spectrum of the stretches that hold music.
  std::vector<std::size_t> audible;
  std::vector<double> spectrum(levels->height, 0.0);
  std::vector<double> column(levels->height);
  for (std::size_t c = 0; c < levels->width; ++c) {
    for (std::size_t row = 0; row < levels->height; ++row) column[row] = levels->At(c, row);
    if (Mean(column, referenceFirst, referenceLast) < kFloor + kAudibleAboveFloor) continue;
    audible.push_back(c);
    for (std::size_t row = 0; row < levels->height; ++row) spectrum[row] += column[row];
  }
  measurement.audibleShare =
      static_cast<double>(audible.size()) / static_cast<double>(levels->width);
  if (audible.empty()) return measurement;
  for (double& level : spectrum) level /= static_cast<double>(audible.size());
  spectrum = Smoothed(spectrum, grid.Rows(kSmoothing));
  const double music = Mean(spectrum, referenceFirst, referenceLast);

  // The highest frequency the music reaches, and the highest level from each row up.
  std::vector<double> highestAbove(levels->height + 1, kFloor);
  for (std::size_t row = levels->height; row-- > 0;) {
    highestAbove[row] = std::max(highestAbove[row + 1], spectrum[row]);
    if (measurement.top < 0 && spectrum[row] >= kFloor + kTopAboveFloor) {
      measurement.top = static_cast<std::int32_t>(grid.Hertz(row));
    }
  }

  // The lowest wall: among the rows that qualify in a run, the one with the largest drop.
  std::optional<std::size_t> wall;
  double depth = 0;
  for (std::size_t row = grid.Row(kLowestWall); row < levels->height; ++row) {
    const Sides sides = SidesOf(grid, row);
    if (sides.aboveLast <= sides.aboveFirst) break;
    const double below = Mean(spectrum, sides.belowFirst, sides.belowLast);
    const double drop = Drop(spectrum, sides);
    const bool qualifies = drop >= kWallDrop && below - highestAbove[sides.aboveFirst] >= kStaysDown &&
                           below >= music - kBelowMusic;
    if (qualifies && drop > depth) {
      wall = row;
      depth = drop;
    } else if (!qualifies && wall) {
      break;
    }
  }
  if (!wall) return measurement;
  measurement.wall = static_cast<std::int32_t>(grid.Hertz(*wall));
  measurement.depth = depth;

  // How much of the music's time shows the same drop.
  const Sides sides = SidesOf(grid, *wall);
  std::size_t showing = 0;
  for (const std::size_t c : audible) {
    for (std::size_t row = 0; row < levels->height; ++row) column[row] = levels->At(c, row);
    if (Drop(column, sides) >= kStretchDrop) ++showing;
  }
  measurement.share = static_cast<double>(showing) / static_cast<double>(audible.size());
  return measurement;
}

}  // namespace kelvane
