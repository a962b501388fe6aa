#include "analyzer/IntensityLevels.h"

#include <algorithm>
#include <iterator>

namespace kelvane {
namespace {

// The intensity map's points (libavfilter/avf_showspectrum.c): the scaled level (0 at the floor,
// 1 at full scale) and the luma it is drawn with.
struct MapPoint {
  double level, luma;
};
constexpr MapPoint kIntensityMap[] = {
    {0, 0},
    {0.13, 0.03587126228984074},
    {0.30, 0.18572281794568020},
    {0.60, 0.28184980583656130},
    {0.73, 0.65830621175547810},
    {0.78, 0.76318535758242900},
    {0.91, 0.95336363636363640},
    {1, 1},
};
// The filter writes luma times 256, rounded and clipped to 255.
constexpr double kLumaScale = 256.0;

double LevelOfLuma(double luma) {
  const auto* upper = std::find_if(std::begin(kIntensityMap) + 1, std::end(kIntensityMap) - 1,
                                   [luma](const MapPoint& point) { return point.luma >= luma; });
  const MapPoint& lower = *(upper - 1);
  const double fraction = std::clamp((luma - lower.luma) / (upper->luma - lower.luma), 0.0, 1.0);
  return lower.level + fraction * (upper->level - lower.level);
}

}  // namespace

std::array<double, 256> IntensityDecibels(double range) {
  std::array<double, 256> decibels{};
  for (std::size_t grey = 0; grey < decibels.size(); ++grey) {
    decibels[grey] = (LevelOfLuma(static_cast<double>(grey) / kLumaScale) - 1.0) * range;
  }
  return decibels;
}

}  // namespace kelvane
