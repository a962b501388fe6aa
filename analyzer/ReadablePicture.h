#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HeldFolder.h"

namespace kelvane {

// The spectrum picture for people: FFmpeg's picture with its legend (frequency upward in kHz,
// time across, intensity in colour with its scale). The tool renders it in the measurement's own
// run, from a copy of the audio; kelvane-spectrum draws its title, lines and thumbnail once the
// outcome is known.
struct ReadablePictures {
  std::string rendered;   // the BMP picture as the tool rendered it; empty when there is none
  std::string picture;    // PNG; empty when there is none
  std::string thumbnail;  // PNG, kThumbnailWidth pixels wide; empty when there is none
  std::string failure;    // why there is no picture
};

// The failure of a check whose tool left no picture to draw on.
inline constexpr std::string_view kNoPictureRendered = "FFmpeg rendered no picture";

// The name under which the tool writes the picture (ReadableSpectrumFilter) in the work folder.
inline constexpr std::string_view kReadableSpectrumName = "2.bmp";

// Keeps the picture that the measurement's run left in the work folder. `frequency` is the
// measurement's result: a frequency, or an error code (a failed run of the tool leaves no
// picture worth showing).
void KeepRenderedPicture(const platform::HeldFolder& workFolder, std::int32_t frequency,
                         ReadablePictures& pictures);

}  // namespace kelvane
