#include "analyzer/WallAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "analyzer/CodecLowpass.h"
#include "analyzer/FilterGraphs.h"
#include "analyzer/IntensityLevels.h"
#include "analyzer/SpectrumPicture.h"

namespace kelvane {
namespace {

// dB: the measured picture's range (showspectrumpic's own, which MeasurementFilter keeps), down to
// its darkest level.
constexpr double kRange = 120.0;
constexpr double kFloor = -kRange;
// A stretch of time holds music when its loudest row between 300 Hz and 4 kHz reaches this
// level (dB of full scale); silence, hiss near the last bit and an encoder's noise stay below.
constexpr double kAudible = -100.0;
constexpr double kReferenceLow = 300.0;
constexpr double kReferenceHigh = 4000.0;
// The long-term spectrum is that of the louder half of the stretches of music, at each row.
constexpr double kLouderShare = 0.5;
// Levels are smoothed over 40 Hz, so that a single row's noise is no edge.
constexpr double kSmoothing = 40.0;
// A wall: a sharp edge (at least 12 dB down between the 300 Hz below it and the 300 Hz above
// it, 150 Hz apart on either side, as LAME's lowpass takes about 500 Hz), at least 20 dB deep
// (the level under it against the mean of the 1.2 kHz above it), nothing above it within 12 dB
// of the level under it, and that level no more than 50 dB below the music's own.
constexpr double kSideWidth = 300.0;
constexpr double kSideGap = 150.0;
constexpr double kDepthWidth = 1200.0;
constexpr double kEdgeDrop = 12.0;
constexpr double kWallDepth = 20.0;
constexpr double kStaysDown = 12.0;
constexpr double kBelowMusic = 50.0;
// Above a lowpass the audio lies on the picture's floor, under which every decoder's own lies
// (16-bit samples' too), often less than 20 dB below quiet high notes: an edge onto the floor (the
// level above it within 3 dB of the lowest above it) counts from 12 dB deep, as does one under
// Opus's noise, and one onto a level within 15 dB of the floor that stays within 3 dB over the
// 1.2 kHz above it: a lossy source's own floor, the noise of its decoded 16-bit samples (about 110
// dB down here), which the file's encoder keeps up to its own lowpass.
constexpr double kShallowWallDepth = 12.0;
constexpr double kOnTheFloor = 3.0;
constexpr double kSourceFloor = 15.0;
// Where a lowpass can be told from the music's own lack of high notes.
constexpr double kLowestWall = 2000.0;
// LAME's step in VBR and ABR modes.
constexpr double kVariableStepLow = 15600.0;
constexpr double kVariableStepHigh = 16500.0;
// Layer II's subbands from the 23rd of 32 up (15.8 kHz at 44.1 kHz) have few allocation steps,
// and are left empty in most frames at moderate rates.
constexpr double kSparseSubband = 23.0;
// Opus codes whole bands, and at lower rates leaves out its top ones: the edges of its last
// bands (9.6, 12, 15.6 and 20 kHz) are its own, and are passed over under noise filling. The
// edge found lies up to 400 Hz above a band's (the sides' gap and width).
constexpr double kOpusBandEdges[] = {9600.0, 12000.0, 15600.0, 20000.0};
constexpr double kNearBandEdge = 500.0;
// Opus codes its last band (15.6 to 20 kHz) as one: a source's lowpass inside it leaves the
// music's level below the band, a drop across the band's first part, and Opus's noise, flat at
// the band's energy, above that, where a top end of its own rolls off on through the band. The
// drop into the band, less the one over its top part, is the knee: from 12 dB, a source's. The
// parts: the 700 Hz below the band, and two of 800 Hz short of 20 kHz (where Opus's own lowpass
// begins); the music below the band must lie 20 dB above the floor to show one.
constexpr double kBandBelowLow = 14800.0;
constexpr double kBandBelowHigh = 15500.0;
constexpr double kBandMiddleLow = 17200.0;
constexpr double kBandMiddleHigh = 18000.0;
constexpr double kBandTopLow = 18800.0;
constexpr double kBandTopHigh = 19600.0;
constexpr double kBandLow = kOpusBandEdges[2];
constexpr double kKnee = 12.0;
constexpr double kKneeAboveFloor = 20.0;
// One stretch of time shows the wall when its own drop there is at least this; it can show it
// when the music just below the wall is within this of its usual level there.
constexpr double kStretchDrop = 12.0;
constexpr double kInformative = 20.0;
// The music reaches a frequency where its long-term level is this far above the floor (two grey
// levels there).
constexpr double kTopAboveFloor = 3.0;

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
  std::vector<double> values;           // column by column
  std::array<double, 256> decibels{};   // of each grey level
  std::span<const std::uint8_t> greys;  // the picture's rows of grey levels, from the lowest
  std::size_t stride = 0;               // bytes from one row to the next
  std::span<const double> Column(std::size_t column) const {
    return std::span(values).subspan(column * height, height);
  }
};

std::optional<Levels> ReadLevels(std::span<const std::uint8_t> bitmap) {
  if (bitmap.size() < kBitmapHeaderBytes || LittleEndian(bitmap, 0, 2) != kBitmapSignature) {
    return {};
  }
  const std::size_t offset = LittleEndian(bitmap, 10, 4);
  const auto width = static_cast<std::int32_t>(LittleEndian(bitmap, 18, 4));
  const auto height = static_cast<std::int32_t>(LittleEndian(bitmap, 22, 4));
  if (LittleEndian(bitmap, 28, 2) != kGreyBitsPerPixel || width != kMeasuredColumns ||
      height != kMeasuredRows) {
    return {};
  }
  Levels levels;
  levels.width = static_cast<std::size_t>(width);
  levels.height = static_cast<std::size_t>(height);
  levels.decibels = IntensityDecibels(kRange);
  levels.stride = (levels.width + 3) / 4 * 4;
  const std::size_t stride = levels.stride;
  if (offset > bitmap.size() || (bitmap.size() - offset) / stride < levels.height) return {};
  levels.greys = bitmap.subspan(offset, stride * levels.height);
  levels.values.reserve(levels.width * levels.height);
  const std::array<double, 256>& decibels = levels.decibels;
  // Rows are stored from the bottom (the lowest frequency) up. The levels are kept column by
  // column, in the order they are read later, and written in that order: written row by row,
  // each would land a column's height from the one before.
  for (std::size_t column = 0; column < levels.width; ++column) {
    for (std::size_t row = 0; row < levels.height; ++row) {
      levels.values.push_back(decibels[bitmap[offset + row * stride + column]]);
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

double Mean(std::span<const double> values, std::size_t first, std::size_t last) {
  if (last <= first) return values[std::min(first, values.size() - 1)];
  return std::accumulate(values.begin() + static_cast<std::ptrdiff_t>(first),
                         values.begin() + static_cast<std::ptrdiff_t>(last), 0.0) /
         static_cast<double>(last - first);
}

// The means of runs of rows of one spectrum, from its running sums: the search for walls asks for
// three at every row, hundreds of rows wide.
class Means {
 public:
  explicit Means(std::span<const double> values) : values_(values), sums_(values.size() + 1, 0.0) {
    std::partial_sum(values.begin(), values.end(), sums_.begin() + 1);
  }
  double Of(std::size_t first, std::size_t last) const {
    if (last <= first) return values_[std::min(first, values_.size() - 1)];
    return (sums_[last] - sums_[first]) / static_cast<double>(last - first);
  }

 private:
  std::span<const double> values_;
  std::vector<double> sums_;
};

std::vector<double> Smoothed(const std::vector<double>& values, std::size_t span) {
  std::vector<double> smoothed(values.size());
  const std::size_t half = span / 2;
  for (std::size_t row = 0; row < values.size(); ++row) {
    const std::size_t first = row > half ? row - half : 0;
    smoothed[row] = Mean(values, first, std::min(values.size(), row + half + 1));
  }
  return smoothed;
}

// The bands on either side of a row: below it, just above it, and the wider band above it that
// gives the wall's depth.
struct Sides {
  std::size_t belowFirst, belowLast, aboveFirst, aboveLast, deepLast;
};

Sides SidesOf(const Grid& grid, std::size_t row) {
  const std::size_t gap = grid.Rows(kSideGap);
  const std::size_t width = grid.Rows(kSideWidth);
  const std::size_t belowLast = row > gap ? row - gap : 0;
  return {belowLast > width ? belowLast - width : 0, belowLast, std::min(grid.rows(), row + gap),
          std::min(grid.rows(), row + gap + width),
          std::min(grid.rows(), row + gap + grid.Rows(kDepthWidth))};
}

// A run of rows that qualify as a wall, and the deepest of them.
struct Run {
  bool found = false;
  double depth = 0;
  std::size_t deepest = 0;
  void Add(std::size_t row, double deep) {
    if (!found || deep > depth) {
      deepest = row;
      depth = deep;
    }
    found = true;
  }
};

// Where the spectrum falls through the middle of the deepest row's drop: the edge itself.
std::size_t Edge(const std::vector<double>& spectrum, const Sides& sides) {
  const double middle = (Mean(spectrum, sides.belowFirst, sides.belowLast) +
                         Mean(spectrum, sides.aboveFirst, sides.deepLast)) /
                        2;
  for (std::size_t row = sides.belowLast; row < sides.aboveFirst; ++row) {
    if (spectrum[row] <= middle) return row;
  }
  return sides.aboveFirst;
}

// The share of the stretches of music in which the drop at the row shows, among those that have
// music just below it (within 20 dB of its long-term level there, and loud enough above the
// picture's floor to drop by as much): in a stretch without that, a lowpass leaves no trace.
double ShareShowing(const Levels& levels, const std::vector<std::size_t>& audible, const Grid& grid,
                    std::size_t row) {
  const Sides sides = SidesOf(grid, row);
  std::vector<double> belows;
  std::vector<double> drops;
  for (const std::size_t c : audible) {
    const std::span<const double> column = levels.Column(c);
    belows.push_back(Mean(column, sides.belowFirst, sides.belowLast));
    drops.push_back(belows.back() - Mean(column, sides.aboveFirst, sides.deepLast));
  }
  const double usual =
      std::accumulate(belows.begin(), belows.end(), 0.0) / static_cast<double>(belows.size());
  std::size_t counted = 0;
  std::size_t showing = 0;
  for (std::size_t i = 0; i < belows.size(); ++i) {
    if (belows[i] < usual - kInformative || belows[i] < kFloor + kStretchDrop) continue;
    ++counted;
    if (drops[i] >= kStretchDrop) ++showing;
  }
  return counted == 0 ? 0 : static_cast<double>(showing) / static_cast<double>(counted);
}

// The long-term spectrum of the stretches that hold music: at each row, the mean of the louder
// half of them. The picture's floor lies 120 dB down, over every decoder's own, and a quiet
// stretch sits on it above a few kilohertz: averaged in, such stretches would fill the drop
// across a wall, as the louder ones, which have the depth to show it, do not.
std::vector<double> LoudSpectrum(const Levels& levels, const std::vector<std::size_t>& audible) {
  std::vector<double> spectrum(levels.height);
  const std::size_t louder = std::max<std::size_t>(
      1, static_cast<std::size_t>(static_cast<double>(audible.size()) * kLouderShare));
  // The louder half, from how many of the stretches have each grey level: levels rise with grey.
  for (std::size_t row = 0; row < levels.height; ++row) {
    std::array<std::uint16_t, 256> counts{};
    const std::span<const std::uint8_t> greys = levels.greys.subspan(row * levels.stride);
    for (const std::size_t column : audible) ++counts[greys[column]];
    std::size_t left = louder;
    double sum = 0;
    for (std::size_t grey = counts.size(); grey-- > 0 && left > 0;) {
      if (counts[grey] == 0) continue;
      const std::size_t taken = std::min<std::size_t>(left, counts[grey]);
      sum += static_cast<double>(taken) * levels.decibels[grey];
      left -= taken;
    }
    spectrum[row] = sum / static_cast<double>(louder);
  }
  return spectrum;
}

// The knee in Opus's last band, when there is one: where the spectrum falls through the middle
// of the drop into the band, and the knee's depth.
std::optional<std::pair<std::size_t, double>> KneeInLastBand(const std::vector<double>& spectrum,
                                                             const Grid& grid) {
  const auto level = [&](double low, double high) {
    return Mean(spectrum, grid.Row(low), grid.Row(high));
  };
  const double below = level(kBandBelowLow, kBandBelowHigh);
  const double middle = level(kBandMiddleLow, kBandMiddleHigh);
  const double knee = (below - middle) - (middle - level(kBandTopLow, kBandTopHigh));
  if (below < kFloor + kKneeAboveFloor || knee < kKnee) return {};
  for (std::size_t row = grid.Row(kBandLow); row < grid.Row(kBandMiddleLow); ++row) {
    if (spectrum[row] <= (below + middle) / 2) return std::pair{row, knee};
  }
  return {};
}

}  // namespace

WallMeasurement MeasureWall(std::span<const std::uint8_t> bitmap, std::int32_t sampleRate,
                            const WallReading& reading) {
  WallMeasurement measurement;
  const std::optional<Levels> levels = ReadLevels(bitmap);
  if (!levels || sampleRate <= 0) return measurement;
  measurement.read = true;
  const Grid grid(levels->height, sampleRate);
  const std::size_t referenceFirst = grid.Row(kReferenceLow);
  const std::size_t referenceLast = grid.Row(kReferenceHigh) + 1;

  std::vector<std::size_t> audible;
  for (std::size_t c = 0; c < levels->width; ++c) {
    const std::span<const double> column = levels->Column(c);
    if (*std::max_element(column.begin() + static_cast<std::ptrdiff_t>(referenceFirst),
                          column.begin() + static_cast<std::ptrdiff_t>(referenceLast)) < kAudible) {
      continue;
    }
    audible.push_back(c);
  }
  measurement.audibleShare =
      static_cast<double>(audible.size()) / static_cast<double>(levels->width);
  if (audible.empty()) return measurement;
  std::vector<double> spectrum = LoudSpectrum(*levels, audible);
  spectrum = Smoothed(spectrum, grid.Rows(kSmoothing));
  const double music = Mean(spectrum, referenceFirst, referenceLast);

  // The highest frequency the music reaches, and the highest level from each row up.
  std::vector<double> highestAbove(levels->height + 1, kFloor);
  std::vector<double> lowestAbove(levels->height + 1, 0.0);
  for (std::size_t row = levels->height; row-- > 0;) {
    highestAbove[row] = std::max(highestAbove[row + 1], spectrum[row]);
    lowestAbove[row] = std::min(lowestAbove[row + 1], spectrum[row]);
    if (measurement.top < 0 && spectrum[row] >= kFloor + kTopAboveFloor) {
      measurement.top = static_cast<std::int32_t>(grid.Hertz(row));
    }
  }

  // The walls, lowest first: in each run of rows that qualify, the edge of the deepest. The
  // lowest that recurs (under noise filling, the lowest) is the file's; without one, the one
  // that shows most.
  Run run;
  const auto consider = [&]() {
    const std::size_t row = Edge(spectrum, SidesOf(grid, run.deepest));
    const double share = ShareShowing(*levels, audible, grid, row);
    if (measurement.wall < 0 || share > measurement.share) {
      measurement.wall = static_cast<std::int32_t>(grid.Hertz(row));
      measurement.depth = run.depth;
      measurement.share = share;
    }
    run = {};
    return share >= kRecurringShare || reading.noiseFilled;
  };
  const Means means(spectrum);
  for (std::size_t row = grid.Row(kLowestWall); row < levels->height; ++row) {
    const Sides sides = SidesOf(grid, row);
    if (sides.aboveLast <= sides.aboveFirst) break;
    const double below = means.Of(sides.belowFirst, sides.belowLast);
    const double drop = below - means.Of(sides.aboveFirst, sides.aboveLast);
    const double above = means.Of(sides.aboveFirst, sides.deepLast);
    const double deep = below - above;
    const auto flatAbove = [&]() {
      const auto [low, high] =
          std::minmax_element(spectrum.begin() + static_cast<std::ptrdiff_t>(sides.aboveFirst),
                              spectrum.begin() + static_cast<std::ptrdiff_t>(sides.deepLast));
      return *high - *low <= kOnTheFloor && *high <= kFloor + kSourceFloor;
    };
    const bool shallow =
        reading.noiseFilled || above - lowestAbove[sides.aboveFirst] <= kOnTheFloor || flatAbove();
    const double hertz = grid.Hertz(row);
    const bool step =
        (reading.variableRate && hertz >= kVariableStepLow && hertz <= kVariableStepHigh) ||
        (reading.layerTwo && hertz >= kSparseSubband * sampleRate / 2 / kMpegSubbands) ||
        (reading.noiseFilled &&
         std::any_of(std::begin(kOpusBandEdges), std::end(kOpusBandEdges),
                     [hertz](double edge) { return std::abs(hertz - edge) <= kNearBandEdge; }));
    const bool qualifies =
        !step && drop >= kEdgeDrop && deep >= (shallow ? kShallowWallDepth : kWallDepth) &&
        below - highestAbove[sides.aboveLast] >= kStaysDown && below >= music - kBelowMusic;
    if (qualifies) {
      run.Add(row, deep);
    } else if (run.found && consider()) {
      return measurement;
    }
  }
  if (run.found) consider();
  if (reading.noiseFilled && (measurement.wall < 0 || measurement.wall >= kBandTopLow)) {
    if (const auto knee = KneeInLastBand(spectrum, grid)) {
      measurement.wall = static_cast<std::int32_t>(grid.Hertz(knee->first));
      measurement.depth = knee->second;
      measurement.share = ShareShowing(*levels, audible, grid, knee->first);
    }
  }
  return measurement;
}

}  // namespace kelvane
