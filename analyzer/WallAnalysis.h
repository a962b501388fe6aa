#pragma once

#include <cstdint>
#include <span>

namespace kelvane {

// A wall recurs, as an encoder's lowpass does, when it shows in this share of the music that
// could show it.
inline constexpr double kRecurringShare = 0.5;

// Where the encoder that made the audio cut its top end, as the decoded audio shows it.
struct WallMeasurement {
  bool read = false;        // whether the picture could be read at all
  double audibleShare = 0;  // the share of the file's time that holds music
  std::int32_t top = -1;    // Hz: the highest frequency the music reaches; -1 without music
  // Hz: the lowest sharp drop above which the audio stays down and that recurs, else the one
  // that shows most; -1 when there is none.
  std::int32_t wall = -1;
  double depth = 0;  // dB: the drop across the wall
  double share = 0;  // the share of the music's time in which the wall shows, of that which could
};

// What the codec that made the audio does to its top end, for reading its wall.
struct WallReading {
  // LAME's VBR and ABR modes leave a partial step near 16 kHz (where its last scalefactor band
  // starts): it is passed over.
  bool variableRate = false;
  // Layer II encoders leave their top subbands (from 15.8 kHz at 44.1 kHz) empty in most frames:
  // the edges there are passed over, the last subband's too (its expectation needs no wall).
  bool layerTwo = false;
  // Opus fills the bands it spends no bits on with noise at their energy: a source's wall shows
  // in the long-term spectrum, shallower, and in few stretches of time. The lowest wall there is
  // the file's, from the smaller depth, however few stretches show it; the edges of Opus's own
  // last bands are passed over.
  bool noiseFilled = false;
};

// Finds the wall in the measured picture (MeasurementFilter's: an 8-bit grey BMP of its size; any
// other is refused, whatever the tool wrote) of audio at the sample rate.
WallMeasurement MeasureWall(std::span<const std::uint8_t> bitmap, std::int32_t sampleRate,
                            const WallReading& reading = {});

}  // namespace kelvane
