/*
 * Checks one audio file and then writes its spectrum picture. The check is handed a
 * ReadablePictures to leave its picture in, and the picture is written only after the check has
 * returned. The check's result code is passed on unchanged, so a negative one reaches the caller
 * even when a picture was written.
 */
#include "spectrum/SingleReport.h"

#include <stdexcept>

#include "analyzer/ReadableSpectrum.h"
#include "frontend/ProgramMain.h"
#include "frontend/SingleFileCheck.h"
#include "platform/Console.h"
#include "spectrum/CheckFailure.h"
#include "spectrum/PictureFile.h"
#include "spectrum/SpectrumProgram.h"

namespace kelvane {
namespace {

void Say(const std::string& message) { WriteProgramMessage(kSpectrumProgramName, message); }

}  // namespace

std::int32_t RunSingleReport(const std::string& file, const std::optional<std::string>& picture) {
  // Lives outside the lambda, which holds it by reference, because the picture or the reason for
  // its absence is read after the check has ended.
  ReadablePictures pictures;
  const std::int32_t result =
      RunSingleFileCheck(file, [&](std::size_t, const std::string& path, std::int32_t& bitRate,
                                   std::int32_t& frequency, std::int32_t& realRate) {
        return Mp3Analyzer::CheckBitRate(path, bitRate, frequency, realRate, pictures);
      });
  // A check without a verdict gives its error code as the result code; a verdict's word is
  // never negative.
  const std::int32_t failure = result < 0 ? result : 0;
  const std::string shownFile = platform::ShownName(platform::Stream::kError, file);
  if (failure != 0) Say("no verdict for " + shownFile + ": " + CheckFailureReason(failure));
  // A check without a verdict may still have left a picture; it is then written below and the
  // negative code returned.
  if (pictures.picture.empty()) {
    const std::string missing =
        "no picture of " + shownFile + ": " +
        (pictures.failure.empty() ? "the check ended before FFmpeg ran" : pictures.failure);
    // Without a verdict the result code says the check failed already.
    if (failure == 0) throw std::runtime_error(missing);
    Say(missing);
    return result;
  }
  std::string written;
  if (picture) {
    WritePictureTo(*picture, pictures.picture);
    written = *picture;
  } else {
    written = WritePictureBesideFile(file, pictures.picture);
  }
  Say("picture: " + platform::ShownName(platform::Stream::kError, written));
  return result;
}

}  // namespace kelvane
