#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

// The size of the picture for the wall analysis: 64 stretches of time, and 4096 rows (a transform
// of 8192 points: about 5 Hz per row at 44.1 kHz).
inline constexpr std::int32_t kWallColumns = 64;
inline constexpr std::int32_t kWallRows = 4096;

// The branch of the measurement's filter graph that renders the audio for the wall analysis:
// the channels mixed into one (half the work, and a lowpass cuts both alike), a picture of
// kWallColumns x kWallRows, each pixel its level in decibels (255 levels over 180 dB, deep
// enough for a quiet top end); and the name under which the tool writes it in the work folder.
std::string WallSpectrumFilter();
inline constexpr std::string_view kWallSpectrumName = "5.bmp";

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
  // In integer samples (lossless audio, and what was encoded from it) a lowpass goes no deeper
  // than the samples' own noise floor: an edge that falls onto that floor and stays there is a
  // wall at a smaller depth.
  bool integerSamples = false;
  // Opus fills the bands it spends no bits on with noise at their energy: a source's wall shows
  // in the long-term spectrum, shallower, and in few stretches of time. The lowest wall there is
  // the file's, from the smaller depth, however few stretches show it; the edges of Opus's own
  // last bands are passed over.
  bool noiseFilled = false;
};

// Finds the wall in the picture that WallSpectrumFilter rendered (an 8-bit grey BMP of its size;
// any other is refused, whatever the tool wrote) of audio at the sample rate.
WallMeasurement MeasureWall(std::span<const std::uint8_t> bitmap, std::int32_t sampleRate,
                            const WallReading& reading = {});

}  // namespace kelvane
