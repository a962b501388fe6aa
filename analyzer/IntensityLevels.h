#pragma once

#include <array>

namespace kelvane {

// The level in dB of full scale that each grey level of the measured picture stands for: FFmpeg's
// showspectrum draws a level as the luma of its intensity colour map (0 at its floor, drange dB
// down, to 1 at full scale, by straight pieces between the map's points), and format=gray keeps
// that luma. Combined channels average their lumas, read here as one level for all of them. The
// map is steep in its middle and flat at both ends: a grey level spans from about 0.2 dB (near
// -40 dB) to 1.7 dB (the last 15 dB above the floor).
std::array<double, 256> IntensityDecibels(double range);

}  // namespace kelvane
