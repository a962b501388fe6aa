#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HeldFolder.h"
#include "platform/Subprocess.h"

namespace kelvane {

struct ReadablePictures;
struct SecondOpinion;

// The FFmpeg executable to run (its path, and the open program file that is started, or
// kNoHandle to start the path) and the temporary folder that holds the work folders.
struct MeasurementSetup {
  std::string toolPath;
  platform::NativeHandle program;
  const platform::HeldFolder& temporary;
  bool confined = false;  // whether the tool runs in its sandbox (ToolConfinement)
};

// Whether a name is that of a check's work folder: "kel_", eight characters, a point and three,
// each from a to z or 0 to 5.
bool IsWorkFolderName(std::string_view name);

// Renders the spectrum picture of the file with the tool in a fresh private work folder, reads
// the declared sample rate and bit rate from the tool's stream line, and returns the cut-off
// frequency in Hz or an error code. With `pictures`, the same run of the tool also renders the
// picture for people, kept for kelvane-spectrum to draw on; with `opinion`, it renders
// the audio for the wall analysis, and the file's header is read. The work folder is gone when
// the call returns.
std::int32_t MeasureCutoffFrequency(const MeasurementSetup& setup, const std::string& path,
                                    std::int32_t& sampleRate, std::int32_t& bitRate,
                                    ReadablePictures* pictures = nullptr,
                                    SecondOpinion* opinion = nullptr);

// The whole picture `name` that the tool wrote in the check's work folder, empty when there is
// none. The folder is the program's alone, so the permissions the tool gave the file do not
// matter.
std::string ReadToolPicture(const platform::HeldFolder& workFolder, std::string_view name);

}  // namespace kelvane
