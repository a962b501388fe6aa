#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// The FFmpeg executable to run and the temporary folder that holds the work folders.
struct MeasurementSetup {
  std::string tool;
  std::string temporaryFolder;
};

// Renders the spectrum picture of the file with the tool in a fresh private work folder, reads
// the declared sample rate and bit rate from the tool's stream line, and returns the cut-off
// frequency in Hz or an error code. The work folder is gone when the call returns.
std::int32_t MeasureCutoffFrequency(const MeasurementSetup& setup, const std::string& path,
                                    std::int32_t& sampleRate, std::int32_t& bitRate);

}  // namespace kelvane
