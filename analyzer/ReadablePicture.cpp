#include "analyzer/ReadablePicture.h"

#include "analyzer/ErrorCodes.h"
#include "analyzer/SpectrumMeasurement.h"

namespace kelvane {

void KeepRenderedPicture(const platform::HeldFolder& workFolder, std::int32_t frequency,
                         ReadablePictures& pictures) {
  // A tool that failed may have drawn part of the audio, or nothing: no picture to go by.
  if (frequency != error::kInputFileError && frequency != error::kGenerateSpectrumFailed) {
    pictures.rendered = ReadToolPicture(workFolder, kReadableSpectrumName);
  }
  if (pictures.rendered.empty()) pictures.failure = std::string(kNoPictureRendered);
}

}  // namespace kelvane
